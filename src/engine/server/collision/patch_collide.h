#pragma once

#include <array>
#include <span>
#include <vector>

#include "common/geometry.h"

// Curved patches and triangle soups as sets of convex polygons.

inline constexpr int MAX_FACET_BORDERS = 26;

struct cPatchPlane_t {
    plane_t plane;
    int32_t signbits; ///< Bits 0, 1 and 2 are set where x, y and z of the normal are negative.
};

struct cBorder_t {
    int32_t plane;
    bool inward; ///< Whether the facet lies in front of the plane, not behind it
};

/// A convex polygon. Its borders are its edges, then its bevels, then its own plane.
struct cFacet_t {
    std::span<const cBorder_t> Borders() const { return std::span(borders).first(numBorders); }

    int32_t surfacePlane;
    int32_t numBorders;
    std::array<cBorder_t, MAX_FACET_BORDERS> borders;
};

struct cPatchCollide_t {
    Bounds bounds; ///< One unit wider than the surface on every side
    std::vector<cPatchPlane_t> planes;
    std::vector<cFacet_t> facets;
};

/// From the control points of a quadratic patch, row by row. Drops on a bad size, and on fewer points than it gives.
cPatchCollide_t CM_GeneratePatchCollide(int width, int height, std::span<const Vec3> points);

/// Drops on too few or too many of either, and on an index outside the vertices.
cPatchCollide_t CM_GenerateTriangleSoupCollide(std::span<const Vec3> vertices, std::span<const int32_t> indexes);

#pragma once

#include <span>
#include <vector>

#include "common/geometry.h"

inline constexpr int MAX_GRID_SIZE = 129;

/// A patch as points on its curve.
struct cGrid_t {
    /// Refines control points, given row by row, until no segment strays far from the curve. Drops when that takes
    /// more than MAX_GRID_SIZE points in one direction. The result has rows and columns exchanged.
    static cGrid_t Refine(int width, int height, std::span<const Vec3> controlPoints);

    int Width() const { return static_cast<int>(points.size()); }
    int Height() const { return static_cast<int>(points[0].size()); }

    std::vector<std::vector<Vec3>> points; ///< By column, then row
    bool wrapWidth = false;                ///< Whether the last column meets the first
    bool wrapHeight = false;
};

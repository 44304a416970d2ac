#pragma once

#include <initializer_list>

#include "engine/server/collision/plane_table.h"
#include "engine/server/collision/winding.h"

/// Collects the facets of one surface. All builders share their working tables, so there is one at a time.
class FacetBuilder {
public:
    FacetBuilder();

    /// The plane of a triangle, or NO_PLANE.
    int Plane(Vec3 p1, Vec3 p2, Vec3 p3) { return planes_.CM_FindPlane(p1, p2, p3); }

    /// The plane that stands on `surfacePlane` along the edge from p1 to p2. `foot` is one of the two.
    int EdgePlane(int surfacePlane, Vec3 p1, Vec3 p2, Vec3 foot);

    /// Drops when the facet table is full.
    void CheckRoom() const;

    /// Adds the polygon with these corners and its bevels, unless the borders fail to enclose it.
    void Add(int surfacePlane, std::initializer_list<int> borders, std::initializer_list<Vec3> corners);

    /// `bounds` holds the surface's points.
    cPatchCollide_t Finish(const Bounds& bounds) const;

private:
    cBorder_t CM_SetBorderInward(int plane, std::initializer_list<Vec3> corners) const;
    bool CM_ValidateFacet(const cFacet_t& facet) const;
    void CM_AddFacetBevels(cFacet_t& facet);
    void AddEdgeBevels(cFacet_t& facet, const winding_t& polygon, Vec3 from, Vec3 to);
    bool WantsBevel(const cFacet_t& facet, const plane_t& bevel) const;
    plane_t Inward(cBorder_t border) const;

    PlaneTable& planes_;
    std::vector<cFacet_t>& facets_;
};

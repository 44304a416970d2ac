/*
 * Builds patch collision from flat facets, each a surface plane with border planes around it. Add
 * turns the borders towards the facet's corners, discards a facet that they leave without a usable
 * polygon, and gives the others bevels; Finish hands out the collected planes and facets. A border
 * is a plane index and a flag that tells whether the facet lies in front, and Inward makes of the
 * two a plane that faces the facet, ready for chopping. NO_PLANE passes through as a mark of
 * failure until validation rejects the facet.
 */
#include "engine/server/collision/facet_builder.h"

#include <algorithm>

#include "common/errors.h"
#include "engine/server/collision/log.h"

namespace {

constexpr size_t MAX_FACETS = 20000;
constexpr float EDGE_PLANE_HEIGHT = 4;
constexpr float MAX_FACET_EXTENT = 131072;
constexpr float AXIAL_EPSILON = 0.0001f;
/// A shorter edge, or cross product of unit vectors, gives no usable direction.
constexpr float MIN_BEVEL_LENGTH = 0.5f;

PlaneTable workingPlanes;
std::vector<cFacet_t> workingFacets;

/// `start` is widened by the polygon's points.
Bounds BoundsOf(const winding_t& polygon, Bounds start = Bounds::Empty()) {
    Bounds bounds = start;
    for (Vec3 point : polygon)
        bounds.Add(point);
    return bounds;
}

/// -x, +x, -y, +y, -z, +z
constexpr std::array<Vec3, 6> AXIAL_NORMALS{{{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};

} // namespace

FacetBuilder::FacetBuilder() : planes_(workingPlanes), facets_(workingFacets) {
    planes_.Clear();
    facets_.clear();
}

// The plane stands on the edge from p1 to p2 and passes through a point 4 units above `foot`. For
// a surface with normal (0, 0, 1), the edge (0, 0, 0) to (8, 0, 0) and a foot at its start, that
// point is (0, 0, 4) and the plane is y = 0.
int FacetBuilder::EdgePlane(int surfacePlane, Vec3 p1, Vec3 p2, Vec3 foot) {
    if (surfacePlane == NO_PLANE) {
        Log::Warn("CM_GridPlane unresolvable");
        return NO_PLANE;
    }
    return Plane(p1, p2, foot + EDGE_PLANE_HEIGHT * planes_[surfacePlane].normal);
}

void FacetBuilder::CheckRoom() const {
    if (facets_.size() == MAX_FACETS)
        Sys::Drop("MAX_FACETS");
}

void FacetBuilder::Add(int surfacePlane, std::initializer_list<int> borders, std::initializer_list<Vec3> corners) {
    CheckRoom();
    cFacet_t facet{surfacePlane, 0, {}};
    for (int border : borders)
        facet.borders[facet.numBorders++] = CM_SetBorderInward(border, corners);
    if (CM_ValidateFacet(facet)) {
        CM_AddFacetBevels(facet);
        facets_.push_back(facet);
    }
}

// Bounds from 0 to 64 become -1 to 65 on each axis.
cPatchCollide_t FacetBuilder::Finish(const Bounds& bounds) const {
    return {{bounds.mins - 1.0f, bounds.maxs + 1.0f}, planes_.All(), facets_};
}

// With the plane x = 0 facing +x, corners at x = 8 give inward true, and corners at x = -8 give
// false. If all corners lie within POINT_EPSILON of the plane, it bounds nothing and becomes
// NO_PLANE, which makes the facet invalid. Corners on both sides only warn and count as behind.
cBorder_t FacetBuilder::CM_SetBorderInward(int plane, std::initializer_list<Vec3> corners) const {
    if (plane == NO_PLANE)
        return {NO_PLANE, false};
    bool front = false, back = false;
    for (Vec3 corner : corners) {
        front |= planes_[plane].Distance(corner) > POINT_EPSILON;
        back |= planes_[plane].Distance(corner) < -POINT_EPSILON;
    }
    if (front && back)
        cmLog.Warn("CM_SetBorderInward: mixed plane sides");
    return {front || back ? plane : NO_PLANE, front && !back};
}

plane_t FacetBuilder::Inward(cBorder_t border) const {
    return border.inward ? planes_[border.plane] : -planes_[border.plane];
}

bool FacetBuilder::CM_ValidateFacet(const cFacet_t& facet) const {
    if (facet.surfacePlane == NO_PLANE)
        return false;
    winding_t polygon = BaseWindingForPlane(planes_[facet.surfacePlane]);
    for (cBorder_t border : facet.Borders()) {
        if (border.plane == NO_PLANE)
            return false;
        ChopWindingInPlace(polygon, Inward(border));
    }
    const Bounds bounds = BoundsOf(polygon);
    const Vec3 limit(MAX_FACET_EXTENT);
    return !polygon.empty() && glm::all(glm::greaterThan(bounds.maxs, -limit)) &&
           glm::all(glm::lessThan(bounds.mins, limit)) && glm::all(glm::lessThanEqual(bounds.Size(), limit));
}

void FacetBuilder::CM_AddFacetBevels(cFacet_t& facet) {
    winding_t polygon = BaseWindingForPlane(planes_[facet.surfacePlane]);
    for (cBorder_t border : facet.Borders()) {
        if (border.plane != facet.surfacePlane)
            ChopWindingInPlace(polygon, Inward(border));
    }
    if (polygon.empty())
        return;

    // A polygon beyond the start square gets its axial bevels no farther out than the square's edge.
    const Bounds bounds = BoundsOf(polygon, {Vec3(BASE_WINDING_HALF_SIZE), Vec3(-BASE_WINDING_HALF_SIZE)});
    // Each bevel touches the polygon's bounds from outside: for x from -8 to 16, the normal -x
    // gets max(8, -16) = 8, the plane x = -8 with the facet behind it.
    for (Vec3 normal : AXIAL_NORMALS) {
        const plane_t bevel{normal, std::max(glm::dot(normal, bounds.mins), glm::dot(normal, bounds.maxs))};
        if (WantsBevel(facet, bevel))
            facet.borders[facet.numBorders++] = planes_.CM_FindPlane2(bevel);
    }
    for (size_t i = 0; i < polygon.size(); i++)
        AddEdgeBevels(facet, polygon, polygon[i], polygon[(i + 1) % polygon.size()]);

    // The last border is the surface plane itself, facing the other way round from its use as
    // surface, which closes the facet from behind. It needs a slot of its own, so bevels that fill
    // them all end in a drop.
    if (facet.numBorders == MAX_FACET_BORDERS)
        Sys::Drop("too many bevels");
    facet.borders[facet.numBorders++] = {facet.surfacePlane, true};
}

void FacetBuilder::AddEdgeBevels(cFacet_t& facet, const winding_t& polygon, Vec3 from, Vec3 to) {
    const Vec3 edge = Normalize(from - to);
    // An edge along an axis would yield only axial normals, and the caller has already tried
    // those.
    const bool axial = glm::any(glm::lessThan(glm::abs(glm::abs(edge) - 1.0f), Vec3(AXIAL_EPSILON)));
    if (axial || glm::distance(from, to) < MIN_BEVEL_LENGTH)
        return;

    // The cross product's length is the sine of the angle between edge and axis, so axes within 30
    // degrees of the edge are passed over. Opposite axes give opposite normals, and a bevel with
    // any polygon point in front is refused, so the facet stays behind those that are kept.
    for (Vec3 axis : AXIAL_NORMALS) {
        const Vec3 across = glm::cross(edge, axis);
        if (glm::length(across) < MIN_BEVEL_LENGTH)
            continue;
        const plane_t bevel{Normalize(across), glm::dot(from, Normalize(across))};
        const bool cuts = std::ranges::any_of(polygon, [&](Vec3 p) { return bevel.Distance(p) > POINT_EPSILON; });
        if (cuts || !WantsBevel(facet, bevel))
            continue;

        const cBorder_t added = planes_.CM_FindPlane2(bevel);
        for (cBorder_t border : facet.Borders()) {
            if (border.plane == added.plane)
                Log::Warn("bevel plane already used");
        }
        // Chops a copy, as the other axes and edges still need the polygon whole. A border that
        // leaves nothing would shut out the entire facet.
        winding_t rest = polygon;
        ChopWindingInPlace(rest, Inward(added));
        if (rest.empty())
            cmLog.Debug("CM_AddFacetBevels... invalid bevel");
        else
            facet.borders[facet.numBorders++] = added;
    }
}

/// Whether the facet lacks this plane and has room for it.
bool FacetBuilder::WantsBevel(const cFacet_t& facet, const plane_t& bevel) const {
    // A plane facing the other way counts as the same, since a border can be used from either
    // side.
    auto same = [&](int plane) { return PlanesEqual(planes_[plane], bevel) || PlanesEqual(planes_[plane], -bevel); };
    if (same(facet.surfacePlane) || std::ranges::any_of(facet.Borders(), same, &cBorder_t::plane))
        return false;
    if (facet.numBorders == MAX_FACET_BORDERS)
        Log::Warn("too many bevels");
    return facet.numBorders < MAX_FACET_BORDERS;
}

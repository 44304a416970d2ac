/*
 * Cuts decal fragments out of the world's surfaces. Each call builds one Projector, which turns
 * the polygon into a box for finding surfaces and a set of inward planes for cutting them.
 * BoxSurfaces walks the BSP with the box, TakesDecal picks the surfaces, and every triangle they
 * hand on is clipped by one plane after another. What remains goes into the caller's two buffers,
 * and the search ends early once the fragments or the surface allowance run out.
 */
#include "engine/renderer/scene/marks.h"

#include <algorithm>
#include <utility>

#include "common/surface_flags.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"

namespace {

// Limits both a polygon while it is being clipped and the number of sides of the decal that get a
// plane.
constexpr size_t MAX_POLYGON_POINTS = 64;
// Counts the surfaces that pass TakesDecal, whether or not they yield a fragment.
constexpr int MAX_SURFACES = 64;

// How far a decal reaches from its polygon, against the projection and along it.
constexpr float REACH_BEFORE = 32;
constexpr float REACH_BEHIND = 20;

// The largest cosine between the projection and the normal of what takes a decal.
constexpr float MAX_FACE_COSINE = -0.5f;
// A flat face may tilt 60 degrees from squarely facing the projection. The two triangles of a
// patch cell may tilt further, about 84 and 87 degrees.
constexpr float MAX_FIRST_PATCH_COSINE = -0.1f;
constexpr float MAX_SECOND_PATCH_COSINE = -0.05f;

struct Polygon {
    // There is no range check here; callers must keep count below MAX_POLYGON_POINTS. Entries from
    // count on are unset.
    void Add(Vec3 point) { points[count++] = point; }

    std::array<Vec3, MAX_POLYGON_POINTS> points;
    size_t count = 0;
};

/// Keeps what is in front of the plane. A polygon that lies in it, or that might outgrow its room, goes altogether.
void Clip(const Polygon& in, const plane_t& plane, Polygon& out) {
    // Points this close to the plane count as lying on it. They are kept as they are, and no
    // crossing is computed for an edge that ends in one, which avoids slivers.
    constexpr float ON_PLANE = 0.5f;

    out.count = 0;
    if (in.count >= MAX_POLYGON_POINTS - 2)
        return;

    const auto sideOf = [](float distance) { return distance > ON_PLANE ? 1 : distance >= -ON_PLANE ? 0 : -1; };
    bool anyInFront = false;
    // One corner can add two points, itself and a crossing, so room for both is required on each
    // turn.
    for (size_t i = 0; i < in.count && out.count + 2 <= MAX_POLYGON_POINTS; i++) {
        const Vec3 point = in.points[i];
        const Vec3 next = in.points[(i + 1) % in.count];
        const float distance = plane.Distance(point);
        const float nextDistance = plane.Distance(next);
        const int side = sideOf(distance);

        anyInFront |= side > 0;
        if (side >= 0)
            out.Add(point);
        // The product is negative only when the edge runs from one side to the other. From
        // distance 6 to -2 the crossing lies 6 / 8 of the way along.
        if (side * sideOf(nextDistance) < 0)
            out.Add(point + (next - point) * (distance / (distance - nextDistance)));
    }
    if (!anyInFront)
        out.count = 0;
}

/// The volume of one decal, and the fragments cut from it so far.
class Projector {
public:
    Projector(std::span<const Vec3> polygon, Vec3 projection, std::span<Vec3> points,
              std::span<markFragment_t> fragments);

    /// Returns the number of fragments.
    int Project(const world_t& world) {
        BoxSurfaces(world, &world.nodes.front());
        return static_cast<int>(numFragments_);
    }

private:
    bool IsFull() const { return numFragments_ == fragments_.size(); }
    bool TakesDecal(const bspSurface_t& surface) const;
    void BoxSurfaces(const world_t& world, const bspNode_t* node);
    void AddSurface(const srfTriangles_t& surface);
    void AddPatch(const srfGridMesh_t& grid);
    void AddMarkFragments(Vec3 a, Vec3 b, Vec3 c);

    Vec3 direction_;
    Bounds box_ = Bounds::Empty();
    // One plane for each side of the polygon, and two that limit the depth.
    std::array<plane_t, MAX_POLYGON_POINTS + 2> planes_;
    size_t numPlanes_ = 0;
    int numSurfaces_ = 0;

    std::span<Vec3> points_;
    std::span<markFragment_t> fragments_;
    size_t numPoints_ = 0;
    size_t numFragments_ = 0;
};

Projector::Projector(std::span<const Vec3> polygon, Vec3 projection, std::span<Vec3> points,
                     std::span<markFragment_t> fragments)
    : direction_(Normalize(projection)), points_(points), fragments_(fragments) {
    for (const Vec3 point : polygon) {
        box_.Add(point + projection);
        box_.Add(point - direction_ * REACH_BEHIND);
    }

    const size_t count = std::min(polygon.size(), MAX_POLYGON_POINTS);
    for (size_t i = 0; i < count; i++) {
        // The normals point inward only when the polygon runs clockwise as seen along the
        // projection. With the opposite winding, Clip would keep what lies outside.
        const Vec3 normal = Normalize(glm::cross(polygon[(i + 1) % count] - polygon[i], -projection));
        planes_[numPlanes_++] = {normal, glm::dot(normal, polygon[i])};
    }
    // Depth is measured along the projection. For a polygon at depth 100, the two planes keep what
    // lies between 68 and 120.
    const float depth = glm::dot(direction_, polygon.front());
    planes_[numPlanes_++] = {direction_, depth - REACH_BEFORE};
    planes_[numPlanes_++] = {-direction_, -depth - REACH_BEHIND};
}

bool Projector::TakesDecal(const bspSurface_t& surface) const {
    if (surface.shader->surfaceFlags & (SURF_NOIMPACT | SURF_NOMARKS) || surface.shader->contentFlags & CONTENTS_FOG)
        return false;
    if (surface.data->surfaceType != SF_FACE)
        return HasTriangles(*surface.data);

    const cplane_t& plane = static_cast<const srfSurfaceFace_t*>(surface.data)->plane;
    // A face must cross the box and turn towards the projection. Patches pass here on having
    // triangles alone, as their facing is tested for each triangle in AddPatch.
    const boxSide_t side = BoxOnPlaneSide(box_, plane);
    return side != BOX_FRONT && side != BOX_BACK && glm::dot(plane.normal, direction_) <= MAX_FACE_COSINE;
}

void Projector::BoxSurfaces(const world_t& world, const bspNode_t* node) {
    while (!node->IsLeaf()) {
        const boxSide_t side = BoxOnPlaneSide(box_, *node->plane);
        if (side != BOX_FRONT && side != BOX_BACK)
            BoxSurfaces(world, node->children[0]);
        node = node->children[side == BOX_FRONT ? 0 : 1];
    }

    for (bspSurface_t* surface : world.MarkSurfaces(*node)) {
        // Both conditions stay true once reached, so the leafs still to come in the recursion
        // return here as well.
        if (numSurfaces_ == MAX_SURFACES || IsFull())
            return;
        // The stamp is set even when the surface is refused, so a surface shared by several leafs
        // is judged once.
        if (std::exchange(surface->viewCount, tr.viewCount) != tr.viewCount && TakesDecal(*surface)) {
            numSurfaces_++;
            AddSurface(static_cast<const srfTriangles_t&>(*surface->data));
        }
    }
}

void Projector::AddSurface(const srfTriangles_t& surface) {
    if (surface.surfaceType == SF_GRID) {
        AddPatch(static_cast<const srfGridMesh_t&>(surface));
    } else if (surface.surfaceType == SF_FACE || !r_noMarksOnTrisurfs.Get()) {
        for (const srfTriangle_t& triangle : surface.triangles) {
            const auto [a, b, c] = triangle.indexes;
            AddMarkFragments(surface.verts[a].xyz, surface.verts[b].xyz, surface.verts[c].xyz);
        }
    }
}

void Projector::AddPatch(const srfGridMesh_t& grid) {
    const auto at = [&](int row, int column) { return grid.verts[row * grid.width + column].xyz; };
    const auto addIfFacing = [&](Vec3 a, Vec3 b, Vec3 c, float maxCosine) {
        // Compares the triangle's unit normal with the projection: -1 is a triangle that faces it
        // squarely, 0 one seen edge-on.
        if (glm::dot(Normalize(glm::cross(a - b, c - b)), direction_) < maxCosine)
            AddMarkFragments(a, b, c);
    };
    for (int row = 0; row < grid.height - 1; row++) {
        for (int column = 0; column < grid.width - 1; column++) {
            const Vec3 right = at(row, column + 1);
            const Vec3 below = at(row + 1, column);
            addIfFacing(at(row, column), below, right, MAX_FIRST_PATCH_COSINE);
            addIfFacing(right, below, at(row + 1, column + 1), MAX_SECOND_PATCH_COSINE);
        }
    }
}

void Projector::AddMarkFragments(Vec3 a, Vec3 b, Vec3 c) {
    if (IsFull())
        return;

    // Clip reads one polygon while it writes another, so two buffers change places after each
    // plane.
    std::array<Polygon, 2> buffers;
    Polygon* piece = &buffers[0];
    Polygon* spare = &buffers[1];
    for (const Vec3 corner : {a, b, c})
        piece->Add(corner);
    for (size_t i = 0; i < numPlanes_ && piece->count > 0; i++) {
        Clip(*piece, planes_[i], *spare);
        std::swap(piece, spare);
    }
    // A piece is written whole or not at all. With 8 of 10 points used, a triangle is left out,
    // and the search goes on, as IsFull looks at fragments only.
    if (piece->count == 0 || numPoints_ + piece->count > points_.size())
        return;

    fragments_[numFragments_++] = {static_cast<int32_t>(numPoints_), static_cast<int32_t>(piece->count)};
    std::copy_n(piece->points.begin(), piece->count, points_.begin() + numPoints_);
    numPoints_ += piece->count;
}

} // namespace

int R_MarkFragments(std::span<const Vec3> points, Vec3 projection, std::span<Vec3> pointBuffer,
                    std::span<markFragment_t> fragmentBuffer) {
    if (!trWorld.world || points.size() < 3 || fragmentBuffer.empty())
        return 0;

    // A stamp of its own, by which a surface that lies in several leafs is taken once.
    tr.viewCount++;
    return Projector(points, projection, pointBuffer, fragmentBuffer).Project(*trWorld.world);
}

#pragma once

#include "common/math.h"

/// The points p with dot(normal, p) == dist.
struct plane_t {
    Vec3 normal;
    float dist;

    /// Positive in front of the plane.
    float Distance(Vec3 point) const { return glm::dot(normal, point) - dist; }

    plane_t operator-() const { return {-normal, -dist}; }
};
static_assert(sizeof(plane_t) == 16);

/// An axis-aligned box.
struct Bounds {
    Vec3 mins;
    Vec3 maxs;

    /// The box that holds nothing, to which points can be added.
    static Bounds Empty() {
        return {Vec3(std::numeric_limits<float>::max()), Vec3(-std::numeric_limits<float>::max())};
    }

    void Add(Vec3 point) { Add({point, point}); }
    void Add(const Bounds& other) {
        mins = glm::min(mins, other.mins);
        maxs = glm::max(maxs, other.maxs);
    }

    Vec3 Center() const { return (mins + maxs) * 0.5f; }
    Vec3 Size() const { return maxs - mins; }

    /// Bits 0, 1 and 2 of the index choose the upper x, y and z.
    Vec3 Corner(int index) const {
        return {index & 1 ? maxs.x : mins.x, index & 2 ? maxs.y : mins.y, index & 4 ? maxs.z : mins.z};
    }

    /// Boxes that only touch count.
    bool Intersects(const Bounds& other) const {
        return mins.x <= other.maxs.x && mins.y <= other.maxs.y && mins.z <= other.maxs.z && //
               maxs.x >= other.mins.x && maxs.y >= other.mins.y && maxs.z >= other.mins.z;
    }
    bool Contains(Vec3 point) const { return Intersects({point, point}); }
};
static_assert(sizeof(Bounds) == 24);

/// The plane from whose front a, b and c run clockwise. Points on one line give a zero normal.
plane_t PlaneFromPoints(Vec3 a, Vec3 b, Vec3 c);

/// The one point that three planes share, or the origin if they share none or a whole line. The normals are
/// normalised; the distances are not.
Vec3 PlanesGetIntersectionPoint(const plane_t& p1, const plane_t& p2, const plane_t& p3);

/// The smallest box around a box under an affine matrix.
Bounds MatrixTransformBounds(const Mat4& m, const Bounds& bounds);

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/geometry.h"

/// The values of cplane_t::type. The first three are also the index of the axis.
enum planeType_t : uint8_t { PLANE_X, PLANE_Y, PLANE_Z, PLANE_NON_AXIAL, PLANE_NON_PLANAR };

/// A plane with what makes box tests quick. Its front is the inside.
struct cplane_t {
    /// Sets the sign bits from the normal.
    static cplane_t Make(Vec3 normal, float dist, planeType_t type = PLANE_NON_AXIAL);
    /// Also sets the type from the normal.
    static cplane_t Classify(const plane_t& plane);

    /// Positive in front of the plane.
    float Distance(Vec3 point) const { return glm::dot(normal, point) - dist; }

    Vec3 normal;
    float dist;
    planeType_t type;
    uint8_t signbits; ///< Bits 0, 1 and 2 are set where x, y and z of the normal are negative.
};

enum { FRUSTUM_LEFT, FRUSTUM_RIGHT, FRUSTUM_BOTTOM, FRUSTUM_TOP, FRUSTUM_NEAR, FRUSTUM_FAR, FRUSTUM_PLANES };

using frustum_t = std::array<cplane_t, FRUSTUM_PLANES>;

enum cullResult_t : int32_t { CULL_IN, CULL_CLIP, CULL_OUT };

/// The planes of the volume that a matrix maps into the clip cube. A plane at infinity keeps its zero normal.
frustum_t R_SetupFrustum2(const Mat4& modelViewProjection);

cullResult_t CullSphere(std::span<const cplane_t> planes, Vec3 center, float radius);

/// A flat box that lies in the plane is on neither side.
enum boxSide_t { BOX_IN_PLANE, BOX_FRONT, BOX_BACK, BOX_CROSSING };

inline boxSide_t BoxOnPlaneSide(const Bounds& box, const cplane_t& plane) {
    const Vec3 a = plane.normal * box.mins;
    const Vec3 b = plane.normal * box.maxs;
    const Vec3 high = glm::max(a, b);
    const Vec3 low = glm::min(a, b);
    return static_cast<boxSide_t>((high.x + high.y + high.z > plane.dist ? BOX_FRONT : 0) |
                                  (low.x + low.y + low.z < plane.dist ? BOX_BACK : 0));
}

cullResult_t CullBox(std::span<const cplane_t> planes, const Bounds& box);

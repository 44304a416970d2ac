/*
 * Builds planes, extracts the six of a view volume from a matrix, and tests spheres and boxes
 * against a set of planes. The planes face inwards, so being wholly behind a single one means
 * being outside.
 */
#include "common/frustum.h"

cplane_t cplane_t::Make(Vec3 normal, float dist, planeType_t type) {
    uint8_t signbits = 0;
    for (int axis = 0; axis < 3; axis++) {
        // Written as a negation so that NaN sets the bit too. The normal (0, -1, -1) gives 2 + 4 =
        // 6.
        if (!(normal[axis] >= 0))
            signbits |= 1 << axis;
    }
    return {normal, dist, type, signbits};
}

cplane_t cplane_t::Classify(const plane_t& plane) {
    for (planeType_t axis : {PLANE_X, PLANE_Y, PLANE_Z}) {
        // Only the positive direction counts as axial; a normal of -1 along an axis becomes
        // PLANE_NON_AXIAL.
        if (plane.normal[axis] == 1)
            return Make(plane.normal, plane.dist, axis);
    }
    return Make(plane.normal, plane.dist, plane.normal == Vec3(0) ? PLANE_NON_PLANAR : PLANE_NON_AXIAL);
}

frustum_t R_SetupFrustum2(const Mat4& modelViewProjection) {
    const Mat4 rows = glm::transpose(modelViewProjection);
    frustum_t frustum;
    for (int i = 0; i < FRUSTUM_PLANES; i++) {
        // A point is inside where -w <= x <= w, and likewise for y and z. Index 3 gives w - y >=
        // 0, the top.
        Vec4 plane = i % 2 == 0 ? rows[3] + rows[i / 2] : rows[3] - rows[i / 2];
        if (const float length = glm::length(Vec3(plane)); length != 0)
            plane /= length;
        // Distance subtracts dist, hence the changed sign.
        frustum[i] = cplane_t::Make(plane, -plane.w);
    }
    return frustum;
}

cullResult_t CullSphere(std::span<const cplane_t> planes, Vec3 center, float radius) {
    cullResult_t result = CULL_IN;
    for (const cplane_t& plane : planes) {
        const float distance = plane.Distance(center);
        if (distance < -radius)
            return CULL_OUT;
        // Goes on after a clip, because a later plane may still put the sphere outside.
        if (!(distance > radius))
            result = CULL_CLIP;
    }
    return result;
}

cullResult_t CullBox(std::span<const cplane_t> planes, const Bounds& box) {
    cullResult_t result = CULL_IN;
    for (const cplane_t& plane : planes) {
        const boxSide_t side = BoxOnPlaneSide(box, plane);
        if (side == BOX_BACK)
            return CULL_OUT;
        if (side == BOX_CROSSING)
            result = CULL_CLIP;
    }
    return result;
}

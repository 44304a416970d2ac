/*
 * Works out how an eye or a light sees an entity, and tests spheres and boxes against the view
 * being built. A model's frame comes from its own axes and origin, while any other entity takes
 * the world's. The sphere test reads tr.orientation, so that must already hold the space of the
 * sphere's centre.
 */
#include "engine/renderer/scene/orientation.h"

#include "engine/renderer/gl/settings.h"
#include "engine/renderer/scene/tr.h"

namespace {

Mat4 Affine(const Mat3& linear, Vec3 translation) {
    Mat4 matrix(linear);
    matrix[3] = Vec4(translation, 1);
    return matrix;
}

orientationr_t OrientModel(const refEntity_t& entity, Vec3 eye, const Mat4& worldToEye) {
    // The transpose stands in for the inverse, which it equals only for unit axes at right angles.
    const Mat3 toLocal = glm::transpose(entity.axis);
    orientationr_t result{};
    result.origin = entity.origin;
    result.axis = entity.axis;
    result.transformMatrix = Affine(entity.axis, entity.origin);
    result.viewMatrix = Affine(toLocal, -(toLocal * entity.origin));
    result.modelViewMatrix = worldToEye * result.transformMatrix;

    result.viewOrigin = toLocal * (eye - entity.origin);
    if (entity.nonNormalizedAxes) {
        // The first axis gives the scale for all three. With axes of length 2 and the eye 8 units
        // along the first, the transpose gives 16 and the factor 1/2 makes it 8 again. A zero axis
        // yields 0 instead of a division by zero.
        const float length = glm::length(entity.axis[0]);
        result.viewOrigin *= length == 0 ? 0 : 1 / length;
    }
    return result;
}

} // namespace

orientationr_t R_RotateEntityForViewParms(const trRefEntity_t& entity, const viewParms_t& view) {
    if (entity.e.reType != RT_MODEL)
        return view.world;
    return OrientModel(entity.e, view.orientation.origin, view.world.viewMatrix);
}

orientationr_t R_RotateEntityForLight(const trRefEntity_t& entity, const trRefLight_t& light) {
    if (entity.e.reType == RT_MODEL)
        return OrientModel(entity.e, light.origin, light.viewMatrix);

    orientationr_t result{};
    result.axis = Axis(1);
    result.viewOrigin = light.origin;
    result.transformMatrix = Mat4(1);
    result.viewMatrix = result.modelViewMatrix = light.viewMatrix;
    return result;
}

cullResult_t R_CullLocalPointAndRadius(Vec3 point, float radius) {
    if (r_nocull.Get())
        return CULL_CLIP;
    // Only the centre is transformed, so the radius must be in world units.
    return CullSphere(std::span(tr.viewParms.frustum).first<FRUSTUM_FAR>(),
                      TransformPoint(tr.orientation.transformMatrix, point), radius);
}

cullResult_t R_CullBox(const Bounds& worldBounds) {
    return r_nocull.Get() ? CULL_CLIP : CullBox(std::span(tr.viewParms.frustum).first<FRUSTUM_FAR>(), worldBounds);
}

ProjectedPoint R_TransformWorldToClip(Vec3 point, const Mat4& cameraViewMatrix, const Mat4& projectionMatrix) {
    const Vec4 eye = cameraViewMatrix * Vec4(point, 1);
    return {eye, projectionMatrix * eye};
}

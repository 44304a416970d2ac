/*
 * Checks the transforms into an entity's space and the culling of spheres against numbers worked
 * out by hand. The orientation test passes its views and lights as arguments, while the culling
 * test sets the frustum and the orientation in the global tr before it calls the cull function.
 */
#include "engine/renderer/scene/orientation.h"

#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "engine/renderer/scene/tr.h"

namespace {

TEST(Orientation, AModelHasItsOwnSpaceAndASpriteTheWorlds) {
    trRefEntity_t entity{};
    entity.e.origin = {10, 0, 0};
    entity.e.axis = Axis({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    viewParms_t view{};
    trRefLight_t light{};
    light.origin = view.orientation.origin = view.world.viewOrigin = {10, 5, 1};
    light.viewMatrix = view.world.viewMatrix = view.world.modelViewMatrix = glm::translate(Mat4(1), -light.origin);

    for (const orientationr_t& model :
         {R_RotateEntityForViewParms(entity, view), R_RotateEntityForLight(entity, light)}) {
        // The eye is (0, 5, 1) from the entity, and its dot products with the three axes are 5, 0
        // and 1.
        EXPECT_EQ(model.viewOrigin, Vec3(5, 0, 1));
        EXPECT_EQ(model.viewMatrix * model.transformMatrix, Mat4(1));
        EXPECT_EQ(TransformPoint(model.modelViewMatrix, {5, 1, 1}), Vec3(-1, 0, 0));
    }

    entity.e.nonNormalizedAxes = true;
    entity.e.axis *= 2;
    // Doubled axes give a dot product of 10, which their length of 2 brings back to 5. Axes of
    // length zero must give the zero vector.
    EXPECT_EQ(R_RotateEntityForViewParms(entity, view).viewOrigin, Vec3(5, 0, 1));
    entity.e.axis *= 0;
    EXPECT_EQ(R_RotateEntityForViewParms(entity, view).viewOrigin, Vec3(0));

    entity.e.reType = RT_SPRITE;
    for (const orientationr_t& sprite :
         {R_RotateEntityForViewParms(entity, view), R_RotateEntityForLight(entity, light)}) {
        EXPECT_EQ(sprite.viewOrigin, light.origin);
        EXPECT_EQ(sprite.modelViewMatrix, light.viewMatrix);
    }
}

TEST(Orientation, SpheresAreCulledByAllButTheFarPlane) {
    const frustum_t infinite = R_SetupFrustum2(glm::infinitePerspective(PI / 2, 1.0f, 3.0f));
    EXPECT_EQ(infinite[FRUSTUM_FAR].normal, Vec3(0));
    // With no far limit the plane's normal cancels to zero, leaving only twice the near distance
    // of 3, negated.
    EXPECT_EQ(infinite[FRUSTUM_FAR].dist, -6);
    EXPECT_EQ(infinite[FRUSTUM_RIGHT].signbits, 0b101);

    tr.viewParms.frustum = R_SetupFrustum2(glm::perspective(PI / 2, 1.0f, 3.0f, 50.0f));
    tr.orientation.transformMatrix = glm::translate(Mat4(1), {0, 0, -10});
    // Centres move 10 units ahead first. At x = 8.5 the side plane is 1.5 / sqrt(2) = 1.06 away,
    // more than the radius; at 8.7 it is 0.92, so the sphere is clipped.
    const std::pair<Vec3, cullResult_t> cases[] = {
        {{0, 0, 0}, CULL_IN},     {{0, 0, -100}, CULL_IN},   {{8.5, 0, 0}, CULL_IN},  {{8.7, 0, 0}, CULL_CLIP},
        {{0, 0, 7.5}, CULL_CLIP}, {{0, -11.5, 0}, CULL_OUT}, {{0, 0, 8.5}, CULL_OUT},
    };
    for (const auto& [center, expected] : cases)
        EXPECT_EQ(R_CullLocalPointAndRadius(center, 1), expected) << center.x << ' ' << center.y << ' ' << center.z;
}

} // namespace

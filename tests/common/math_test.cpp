/*
 * Checks planes, rotations, view matrices, boxes and saturating casts against results that can be
 * worked out by hand. Rotations are compared across angles, axes and quaternions, with a tolerance
 * for rounding.
 */
#include <gtest/gtest.h>

#include "common/geometry.h"

namespace {

bool Near(Vec3 a, Vec3 b) {
    return glm::distance(a, b) < 1e-3f;
}

TEST(Geometry, PlanesFaceClockwiseAndMeetInAPoint) {
    plane_t plane = PlaneFromPoints({0, 0, 3}, {0, 1, 3}, {1, 0, 3});
    EXPECT_EQ(plane.normal, Vec3(0, 0, 1));
    EXPECT_EQ(PlaneFromPoints({0, 0, 0}, {1, 0, 0}, {2, 0, 0}).normal, Vec3(0));
    // The normal of length 2 counts as a unit vector, so distance 1 means x = 1. Parallel planes,
    // as below, give the origin.
    EXPECT_EQ(PlanesGetIntersectionPoint({{2, 0, 0}, 1}, {{0, 1, 0}, 2}, plane), Vec3(1, 2, 3));
    EXPECT_EQ(PlanesGetIntersectionPoint({{0, 0, 1}, 1}, {{0, 1, 0}, 2}, plane), Vec3(0));
    EXPECT_EQ(PerpendicularVector({0, 0, 1}), Vec3(1, 0, 0));
    EXPECT_EQ(PerpendicularVector({1, 0, 0}), Vec3(0, 1, 0));
}

TEST(Geometry, AnglesAxesAndQuaternionsAgree) {
    // Pitch comes back between -360 and 0 here, so -330 must not turn into 30.
    for (Vec3 angles : {Vec3(-30, 270, 10), Vec3(-330, 45, 200)}) {
        Axis axis = AnglesToAxis(angles);
        EXPECT_TRUE(Near(AxisToAngles(axis), angles));
        EXPECT_TRUE(Near(QuatFromAngles(angles[PITCH], angles[YAW], angles[ROLL]) * Vec3(0, 1, 0), axis[1]));
    }
    EXPECT_TRUE(Near(AnglesToAxis({90, 0, 0})[0], {0, 0, -1}));
    EXPECT_EQ(AxisToAngles({{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}), Vec3(-90, 0, 0));
    EXPECT_NEAR(QuatFromAngles(0, 90, 0).z, 0.7071f, 1e-4f);
}

TEST(Geometry, MatricesMoveViewsAndBoxes) {
    Mat4 view = MatrixLookAtRH({1, 2, 3}, {2, 0, 0}, {0, 0, 1});
    // The second argument is a direction, not a target. The point lies 5 ahead, 1 to the right and
    // 2 above the eye, and a right-handed view looks along -z.
    EXPECT_TRUE(Near(TransformPoint(view, {6, 1, 5}), {1, 2, -5}));

    Bounds turned = MatrixTransformBounds(Mat4(AnglesToAxis({0, 90, 0})), {{-1, -2, -3}, {1, 4, 3}});
    EXPECT_TRUE(Near(turned.mins, {-4, -1, -3}) && Near(turned.maxs, {2, 1, 3}));
}

TEST(SaturateCast, IsDefinedForEveryNumber) {
    EXPECT_EQ(SaturateCast<int>(3e9f), INT32_MAX);
    EXPECT_EQ(SaturateCast<int>(-INFINITY), INT32_MIN);
    EXPECT_EQ(SaturateCast<int>(NAN), 0);
    EXPECT_EQ(SaturateCast<int>(-1.9), -1);
    EXPECT_EQ(SaturateCast<uint8_t>(-5), 0);
}

} // namespace

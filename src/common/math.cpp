/*
 * Converts Euler angles to axes and quaternions and back, and builds view matrices. AnglesToAxis
 * sets the angle convention that AxisToAngles undoes and QuatFromAngles builds on.
 */
#include "common/math.h"

#include <glm/gtc/quaternion.hpp>

namespace {

/// The direction of (x, y) in [0, 360).
float Degrees(float y, float x) {
    float angle = glm::degrees(std::atan2(y, x));
    return angle < 0 ? angle + 360 : angle;
}

} // namespace

Vec3 PerpendicularVector(Vec3 v) {
    int smallest = 0;
    for (int i = 1; i < 3; i++) {
        if (std::abs(v[i]) < std::abs(v[smallest]))
            smallest = i;
    }
    Vec3 axis(0);
    axis[smallest] = 1;
    // The smallest component of a unit vector squares to at most 1/3, so this difference is at
    // least sqrt(2/3) long before scaling.
    return Normalize(axis - v[smallest] * v);
}

Axis AnglesToAxis(Vec3 angles) {
    Vec3 s = glm::sin(glm::radians(angles));
    Vec3 c = glm::cos(glm::radians(angles));
    Vec3 forward(c[PITCH] * c[YAW], c[PITCH] * s[YAW], -s[PITCH]);
    Vec3 left(-s[YAW], c[YAW], 0);
    Vec3 up(s[PITCH] * c[YAW], s[PITCH] * s[YAW], c[PITCH]);
    return {forward, c[ROLL] * left + s[ROLL] * up, c[ROLL] * up - s[ROLL] * left};
}

Vec3 AxisToAngles(const Axis& axis) {
    Vec3 forward = axis[0];
    // Straight up or down, yaw and roll turn about the same line, so both are given as 0. -270 is
    // a pitch of 90.
    if (forward.x == 0 && forward.y == 0)
        return {forward.z > 0 ? -90 : -270, 0, 0};
    return {-Degrees(forward.z, glm::length(Vec2(forward))), Degrees(forward.y, forward.x),
            Degrees(axis[1].z, axis[2].z)};
}

Quat QuatFromAngles(float pitch, float yaw, float roll) {
    Axis axis = AnglesToAxis({pitch, yaw, roll});
    Quat q = glm::quat_cast(axis);
    // Of the two quaternions of a turn under 120 degrees, give the one with a positive w.
    bool small = axis[0].x + axis[1].y + axis[2].z > 0;
    // The sum is 1 + 2 cos(turn). q and -q are the same rotation.
    return small && q.w < 0 ? -q : q;
}

Mat4 MatrixInverse(const Mat4& m) {
    return glm::inverse(m);
}

Mat4 MatrixLookAtRH(Vec3 eye, Vec3 dir, Vec3 up) {
    Vec3 side = Normalize(glm::cross(dir, up));
    // Transposed, the camera's vectors become rows, which inverts its rotation.
    Mat3 rotation = glm::transpose(Mat3(side, Normalize(glm::cross(side, dir)), -Normalize(dir)));
    Mat4 view(rotation);
    // The eye itself lands on the origin.
    view[3] = Vec4(-(rotation * eye), 1);
    return view;
}

#pragma once

#include <array>
#include <numbers>

#include <glm/ext/quaternion_float.hpp>
#include <glm/ext/quaternion_geometric.hpp>
#include <glm/glm.hpp>

#include "common/saturate.h"

// None of these initialises itself: write `Vec3 v{}` for zero and `Mat4(1)` for the identity.
using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;

/// Column-major: m[column][row].
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

/// Stored as x, y, z, w, although its constructor takes w first.
using Quat = glm::quat;

/// An orientation as its forward, left and up vectors, which are the matrix's columns.
using Axis = glm::mat3;

static_assert(sizeof(Vec3) == 12 && sizeof(Axis) == 36 && sizeof(Quat) == 16 && offsetof(Quat, w) == 12);

inline constexpr float PI = std::numbers::pi_v<float>;

/// The places of the Euler angles, in degrees, in a Vec3. A positive pitch looks down.
enum { PITCH, YAW, ROLL };

/// The unit vector along `v`; a zero vector stays zero.
inline Vec3 Normalize(Vec3 v) {
    float squared = glm::dot(v, v);
    return squared == 0 ? v : v / std::sqrt(squared);
}

inline bool IsFinite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Applies an affine matrix to a point.
inline Vec3 TransformPoint(const Mat4& m, Vec3 point) {
    return m * Vec4(point, 1);
}

/// A unit vector perpendicular to the unit vector `v`.
Vec3 PerpendicularVector(Vec3 v);

Axis AnglesToAxis(Vec3 angles);

/// Yaw and roll come out in [0, 360), pitch in (-360, 0].
Vec3 AxisToAngles(const Axis& axis);

Quat QuatFromAngles(float pitch, float yaw, float roll);

inline bool MatrixCompare(const Mat4& a, const Mat4& b) {
    return a == b;
}

/// A singular matrix gives elements that are not finite.
Mat4 MatrixInverse(const Mat4& m);

/// The view matrix of a camera that looks along its own -z, with y up. Zero vectors are tolerated.
Mat4 MatrixLookAtRH(Vec3 eye, Vec3 dir, Vec3 up);

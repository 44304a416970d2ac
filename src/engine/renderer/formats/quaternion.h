#pragma once

#include "common/math.h"

// Quaternion arithmetic written out (Quat takes w first), so that quaternions that are not quite of unit length give
// the same results on every path that uses them.

/// v + w u + q x u with u = 2 (q x v).
inline Vec3 QuatTransformVector(const Quat& q, Vec3 v) {
    Vec3 axis(q.x, q.y, q.z);
    Vec3 u = 2.0f * glm::cross(axis, v);
    return v + q.w * u + glm::cross(axis, u);
}

/// The Hamilton product: b applied first, then a.
inline Quat QuatMultiply(const Quat& a, const Quat& b) {
    return Quat(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z, a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x);
}

/// Divided by its length, unless that is 0.
inline Quat QuatNormalize(const Quat& q) {
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return length == 0 ? q : Quat(q.w / length, q.x / length, q.y / length, q.z / length);
}

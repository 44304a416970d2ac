#pragma once

#include <array>
#include <cstdint>

#include "common/math.h"

/// A tangent frame as a unit quaternion (x, y, z, w) times 32767. w is never 0, and negative for a mirrored frame.
using qtangent_t = std::array<int16_t, 4>;

/// The frame of the x, y and z axes.
inline constexpr qtangent_t QTANGENT_IDENTITY = {0, 0, 0, INT16_MAX};

/// The directions in which the texture coordinates s and t grow: unit vectors, or zero where there is none.
struct Tangents {
    Vec3 tangent;
    Vec3 binormal;
};

/// Of a triangle with positions p and texture coordinates st.
Tangents R_CalcTangents(Vec3 p0, Vec3 p1, Vec3 p2, Vec2 st0, Vec2 st1, Vec2 st2);

/// Packs the orthonormal frame that is nearest to the given one. Vectors that are zero or parallel are made up.
qtangent_t R_TBNtoQtangents(Vec3 tangent, Vec3 binormal, Vec3 normal);

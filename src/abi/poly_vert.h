#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/math.h"

/// A vertex of a polygon in a scene or on the screen. It travels as its bytes.
struct polyVert_t {
    Vec3 xyz;
    Vec2 st;
    std::array<uint8_t, 4> modulate; ///< Red, green, blue, alpha.
};
static_assert(sizeof(polyVert_t) == 24 && offsetof(polyVert_t, modulate) == 20);

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/math.h"

// The bits of rdflags.
inline constexpr int32_t REFDEF_NOWORLD = 0x1;
inline constexpr int32_t REFDEF_HYPERSPACE = 0x4;
inline constexpr int32_t REFDEF_LEAFLIST = 0x8;     ///< Draws the world's fixed list of leaves.
inline constexpr int32_t REFDEF_NOPROBEVIEW = 0x80; ///< Uses no reflection probe.
inline constexpr int32_t REFDEF_PROBEVIEW = 0x100;  ///< Draws a face of a reflection probe.

/// One bit for each area of the map. A set bit hides the area.
using areaMask_t = std::array<uint8_t, 32>;

/// The view from which cgame wants a scene drawn. It travels as its bytes.
struct refdef_t {
    int32_t x; ///< Window pixels from the top left.
    int32_t y;
    int32_t width;
    int32_t height;
    float fovX; ///< Degrees.
    float fovY;
    Vec3 viewOrigin;
    Axis viewAxis;
    Vec3 blurVec; ///< The motion to blur along, in world space.
    int32_t time; ///< Milliseconds.
    int32_t rdflags;
    areaMask_t areaMask;
    Vec4 gradingWeights; ///< Of the four colour-grading slots.
};
static_assert(sizeof(refdef_t) == 140 && offsetof(refdef_t, viewOrigin) == 24 && offsetof(refdef_t, blurVec) == 72);
static_assert(offsetof(refdef_t, areaMask) == 92 && offsetof(refdef_t, gradingWeights) == 124);

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/saturate.h"

/// The direction that was tapped twice.
enum class DoubleTap : uint8_t { NONE, MOVELEFT, MOVERIGHT, FORWARD, BACK, UP };

/// What the player did in one client frame.
struct usercmd_t {
    int32_t serverTime;
    /// Pitch, yaw and roll, 65536 to the turn.
    std::array<int32_t, 3> angles;
    int8_t forwardmove;
    int8_t rightmove;
    int8_t upmove;
    DoubleTap doubleTap;
    uint8_t weapon;
    uint8_t flags;
    /// One bit for each button.
    uint16_t buttons;

    friend bool operator==(const usercmd_t&, const usercmd_t&) = default;
};
static_assert(sizeof(usercmd_t) == 24 && offsetof(usercmd_t, forwardmove) == 16);

constexpr int32_t AngleToShort(float degrees) {
    return SaturateCast<int32_t>(degrees * (65536 / 360.0f)) & 0xFFFF;
}

constexpr float ShortToAngle(int32_t units) {
    return static_cast<float>(units) * (360.0f / 65536);
}

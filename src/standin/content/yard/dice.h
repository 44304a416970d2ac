#pragma once

#include <cstdint>

#include "common/math.h"

namespace Content::Yard {

/// A number in [0, 1) that depends on nothing but the arguments.
inline float Hash(uint32_t x, uint32_t y = 0, uint32_t seed = 0) {
    uint32_t bits = x * 0x9E3779B1u + y * 0x85EBCA77u + seed * 0xC2B2AE3Du + 0x27D4EB2Fu;
    bits = (bits ^ bits >> 15) * 0x2C1B3C6Du;
    bits = (bits ^ bits >> 13) * 0x297A2D39u;
    return static_cast<float>((bits ^ bits >> 16) >> 8) / (1 << 24);
}

/// Chance that repeats itself in every build.
class Dice {
public:
    explicit Dice(uint32_t seed) : seed_(seed) {}

    float Between(float low, float high) { return low + (high - low) * Hash(count_++, 0, seed_); }

    Vec3 Direction() {
        const float z = Between(-1, 1), angle = Between(0, 2 * PI);
        return {Vec2(std::cos(angle), std::sin(angle)) * std::sqrt(1 - z * z), z};
    }

private:
    uint32_t seed_;
    uint32_t count_ = 0;
};

} // namespace Content::Yard

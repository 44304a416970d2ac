#pragma once

#include <array>
#include <bit>

/// The latest values of a numbered sequence. Any number, even a negative one, names a slot; whether that still holds
/// the value of this number is for the caller to know.
template <typename T, int SIZE>
struct Ring {
    static_assert(std::has_single_bit(unsigned{SIZE}));

    T& operator[](long long number) { return slots[number & (SIZE - 1)]; }
    const T& operator[](long long number) const { return slots[number & (SIZE - 1)]; }

    std::array<T, SIZE> slots{};
};

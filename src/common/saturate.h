#pragma once

#include <concepts>
#include <limits>
#include <utility>

/// Converts to an integer type, giving its nearest value when the number does not fit. Truncates; NaN gives 0.
template <std::integral To, typename From>
constexpr To SaturateCast(From value) {
    constexpr To MIN = std::numeric_limits<To>::min();
    constexpr To MAX = std::numeric_limits<To>::max();
    if constexpr (std::integral<From>) {
        return std::cmp_less(value, MIN) ? MIN : std::cmp_greater(value, MAX) ? MAX : static_cast<To>(value);
    } else {
        if (value >= static_cast<From>(MAX))
            return MAX;
        if (value > static_cast<From>(MIN))
            return static_cast<To>(value);
        return value == value ? MIN : 0;
    }
}

/*
 * Puts single objects, ranges and text into hunk arrays, so that they outlive their source.
 */
#pragma once

#include <algorithm>
#include <string_view>

#include "engine/core/hunk.h"

template <typename T>
T& HunkNew() {
    return Hunk_AllocArray<T>(1).front();
}

template <typename Range>
auto HunkCopy(const Range& values) {
    const auto copy = Hunk_AllocArray<typename Range::value_type>(std::ssize(values));
    std::copy(values.begin(), values.end(), copy.begin());
    return copy;
}

/* No terminating null is added, so the size must go along. */
inline std::string_view HunkText(std::string_view text) {
    return {HunkCopy(text).data(), text.size()};
}

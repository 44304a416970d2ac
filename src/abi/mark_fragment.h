#pragma once

#include <cstdint>

/// A convex piece of the world under a decal, as a range of the points that come with it. It travels as its bytes.
struct markFragment_t {
    int32_t firstPoint;
    int32_t numPoints;
};
static_assert(sizeof(markFragment_t) == 8);

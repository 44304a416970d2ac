#pragma once

#include "common/math.h"

/// A place and a frame of axes there, such as a model's tag. It travels as its bytes.
struct orientation_t {
    Vec3 origin;
    Axis axis;
};
static_assert(sizeof(orientation_t) == 48);

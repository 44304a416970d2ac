#pragma once

#include <span>

#include "abi/mark_fragment.h"
#include "common/math.h"

/// Finds the pieces of the world that a convex polygon covers when it is projected along a vector, and returns how
/// many it wrote. They lie from 32 units before the polygon to 20 behind it; one whose points do not fit is left out.
/// There are none without a world, for fewer than three points, or when no fragment is asked for.
int R_MarkFragments(std::span<const Vec3> points, Vec3 projection, std::span<Vec3> pointBuffer,
                    std::span<markFragment_t> fragmentBuffer);

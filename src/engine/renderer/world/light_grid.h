#pragma once

#include <optional>
#include <span>

#include "common/math.h"

struct world_t;

/// The baked light at a point. 1 is full intensity.
struct LightSample {
    Vec3 ambient{0};
    Vec3 directed{0};
    Vec3 direction{0}; ///< Towards the directed light.
};

struct WeightedLight {
    LightSample sum;
    float weight = 0;
};

/// The weighted sum over a box of grid points that starts at `from`, and on each axis has as many points as that axis
/// has factors. Points that are black or outside the grid do not count.
WeightedLight R_InterpolateLightGrid(const world_t& world, glm::ivec3 from,
                                     const std::array<std::span<const float>, 3>& factors);

/// The light at a point, which beyond the grid is that at its edge. The direction is a unit vector or zero, and the
/// ambient light is at least r_forceAmbient. Nothing without a world, or without a grid.
std::optional<LightSample> R_LightForPoint(Vec3 point);

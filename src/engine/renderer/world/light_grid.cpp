/*
 * Samples the baked light grid of a world. R_LightForPoint turns a point into a grid cell and two
 * factors per axis, lets R_InterpolateLightGrid sum the cell's corners, then makes up for black
 * corners and normalizes the direction. The summing also works for larger boxes and leaves the
 * division by the weight to its caller.
 */
#include "engine/renderer/world/light_grid.h"

#include <algorithm>

#include "engine/renderer/world/tr_world.h"

namespace {

/// Below this, so much of the weight has fallen on black points that the others must make up for it.
constexpr float FULL_WEIGHT = 0.99f;

Vec3 ToVec3(const std::array<uint8_t, 3>& bytes) {
    return Vec3(bytes[0], bytes[1], bytes[2]);
}

void AddPoint(WeightedLight& light, const bspGridPoint1_t& colors, const bspGridPoint2_t& direction, float weight) {
    const Vec3 color = ToVec3(colors.color) / 255.0f;
    if (color == Vec3(0))
        return;

    // The stored colour is the mean of ambient and directed light, so their shares sum to 2. A
    // grey of 100 with an ambientPart of 51 has a share of 0.4: 40 ambient and 160 directed.
    const float ambientShare = colors.ambientPart / 127.5f;
    light.sum.ambient += weight * ambientShare * color;
    light.sum.directed += weight * (2 - ambientShare) * color;
    // Byte 128 is 0 and 255 is 1. Byte 0 would fall just below -1, hence the limit.
    light.sum.direction += weight * glm::max((ToVec3(direction.direction) - 128.0f) / 127.0f, -1.0f);
    light.weight += weight;
}

} // namespace

WeightedLight R_InterpolateLightGrid(const world_t& world, glm::ivec3 from,
                                     const std::array<std::span<const float>, 3>& factors) {
    const glm::ivec3 bounds = world.lightGridBounds;
    const glm::ivec3 begin = glm::max(from, 0);
    const glm::ivec3 end = glm::min(from + glm::ivec3(factors[0].size(), factors[1].size(), factors[2].size()), bounds);

    WeightedLight light;
    for (int x = begin.x; x < end.x; x++) {
        for (int y = begin.y; y < end.y; y++) {
            for (int z = begin.z; z < end.z; z++) {
                // x runs fastest, then y, then z.
                const int index = x + bounds.x * (y + bounds.y * z);
                AddPoint(light, world.lightGridData1[index], world.lightGridData2[index],
                         factors[0][x - from.x] * factors[1][y - from.y] * factors[2][z - from.z]);
            }
        }
    }
    return light;
}

std::optional<LightSample> R_LightForPoint(Vec3 point) {
    if (!trWorld.world || trWorld.world->lightGridData1.empty())
        return std::nullopt;
    const world_t& world = *trWorld.world;

    const Vec3 position = (point - world.lightGridOrigin) * world.lightGridInverseSize;
    glm::ivec3 from;
    std::array<std::array<float, 2>, 3> factors;
    for (int axis = 0; axis < 3; axis++) {
        const int last = world.lightGridBounds[axis] - 1;
        const float clamped = position[axis] > 0 ? std::min(position[axis], static_cast<float>(last)) : 0; // NaN too.
        // At the last point the fraction is 0, and the neighbour beyond it is cut off by the
        // bounds in R_InterpolateLightGrid.
        from[axis] = std::min(static_cast<int>(clamped), last);
        const float fraction = clamped - static_cast<float>(from[axis]);
        factors[axis] = {1 - fraction, fraction};
    }

    auto [light, weight] = R_InterpolateLightGrid(world, from, {factors[0], factors[1], factors[2]});
    // With half the weight on black corners, the sum is doubled. The direction needs no such step,
    // as it is normalized anyway.
    if (weight > 0 && weight < FULL_WEIGHT) {
        light.ambient /= weight;
        light.directed /= weight;
    }
    light.direction = Normalize(light.direction);

    const Vec3 floor(r_forceAmbient.Get());
    if (glm::all(glm::lessThan(light.ambient, floor)))
        light.ambient = floor;
    return light;
}

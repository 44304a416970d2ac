#include "engine/renderer/world/probe_grid.h"

#include <cmath>

#include "engine/core/log.h"

namespace {

/// Inverted or empty bounds still get one cell on the axis.
uint32_t CellsAlong(float size, uint32_t spacing) {
    const float cells = std::trunc((size + static_cast<float>(spacing) - 1) * (1 / static_cast<float>(spacing)));
    return cells >= 1 ? SaturateCast<uint32_t>(cells) : 1;
}

glm::uvec3 CellsOver(Vec3 size, uint32_t spacing) {
    return {CellsAlong(size.x, spacing), CellsAlong(size.y, spacing), CellsAlong(size.z, spacing)};
}

uint64_t Product(glm::uvec3 size) {
    // Three sides of up to 2^32 cells overflow 64 bits; a product beyond the limit needs no exact value.
    const double product = double{1} * size.x * size.y * size.z;
    return product > static_cast<double>(UINT64_MAX / 2) ? UINT64_MAX / 2 : uint64_t{size.x} * size.y * size.z;
}

} // namespace

CubeProbeGrid R_SizeCubeProbeGrid(const Bounds& bounds, uint32_t spacing) {
    const Vec3 size = bounds.maxs - bounds.mins;
    glm::uvec3 cells = CellsOver(size, spacing);
    if (Product(cells) > MAX_CUBE_PROBE_CELLS) {
        const double volume = (double{size.x} + 1) * (double{size.y} + 1) * (double{size.z} + 1);
        const uint32_t wider =
            std::max(SaturateCast<uint32_t>(std::trunc(std::cbrt(volume / MAX_CUBE_PROBE_CELLS))), 1u);
        Log::Notice("Map size too large (%f %f %f), using %u for cube probe spacing instead of %u", size.x, size.y,
                    size.z, wider, spacing);
        spacing = wider;
        cells = CellsOver(size, spacing);
    }
    return {spacing, cells, Product(cells)};
}

#pragma once

#include <cstdint>

#include "common/geometry.h"

/// The cells in which reflection probes are placed, over the world's root bounds.
struct CubeProbeGrid {
    uint32_t spacing; ///< The side of a cell.
    glm::uvec3 size;  ///< Cells per axis, at least one each.
    uint64_t count;   ///< Their product.
};

/// A grid with cells of `spacing`, or, where those would be more than MAX_CUBE_PROBE_CELLS, of a spacing that gives
/// about that many.
CubeProbeGrid R_SizeCubeProbeGrid(const Bounds& bounds, uint32_t spacing);

inline constexpr uint64_t MAX_CUBE_PROBE_CELLS = 0x80000;

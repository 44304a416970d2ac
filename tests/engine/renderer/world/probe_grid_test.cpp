/*
 * Sizes probe grids for given bounds and compares spacing, cells per axis and total with worked
 * values.
 */
#include <gtest/gtest.h>

#include "engine/renderer/world/probe_grid.h"

namespace {

TEST(CubeProbeGrid, WidensItsSpacingOnlyForHugeMapsAndKeepsACellPerAxis) {
    struct Row {
        Bounds bounds;
        uint32_t spacing;
        CubeProbeGrid grid;
    };
    // 20000 / 256 is 78.1, rounded up to 79 cells. 30000 / 256 would give 118 per axis, or 1643032
    // in all, so the spacing grows to 372 and leaves 81. Empty and inverted bounds still get one
    // cell.
    const Row rows[] = {
        {{Vec3(0), Vec3(20000)}, 256, {256, glm::uvec3(79), 493039}},
        {{Vec3(-15000), Vec3(15000)}, 256, {372, glm::uvec3(81), 531441}},
        {{Vec3(0), Vec3(1, 300, 1000)}, 256, {256, {1, 2, 4}, 8}},
        {{Vec3(64), Vec3(64)}, 256, {256, glm::uvec3(1), 1}},
        {{Vec3(99999), Vec3(-99999)}, 64, {64, glm::uvec3(1), 1}},
    };
    for (const Row& row : rows) {
        const CubeProbeGrid grid = R_SizeCubeProbeGrid(row.bounds, row.spacing);
        EXPECT_EQ(grid.spacing, row.grid.spacing) << row.bounds.maxs.x;
        EXPECT_EQ(grid.size, row.grid.size) << row.bounds.maxs.x;
        EXPECT_EQ(grid.count, row.grid.count) << row.bounds.maxs.x;
    }
    // The whole range of the file's integers.
    EXPECT_LE(R_SizeCubeProbeGrid({Vec3(INT32_MIN), Vec3(INT32_MAX)}, 64).count, 2 * MAX_CUBE_PROBE_CELLS);
}

} // namespace

/*
 * Checks which reflection probes R_GetNearestCubeMaps picks for a point and how it weighs them.
 * The fixture loads a hollow box with static reflections on, and the tests then write their own
 * probes and cell table straight into trWorld. Lookups go from a point to the grid corners near
 * it, from a corner to a cell, and from the cell to a probe index. The map must be loaded first,
 * since the grid's size, spacing and cell table come from it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/world/tr_world.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::RendererHost;

const RendererHost::Settings REFLECTIONS = {{"r_reflectionMapping", "1"}, {"r_physicalMapping", "0"}};

/// A box of 1024 x 512 x 512 units, with static reflections on, before any probe is built.
class NearestProbes : public ::testing::Test {
protected:
    void SetUp() override {
        Content::MapBuilder map;
        map.world.AddHollowBox("textures/box", {{-512, -256, 0}, {512, 256, 512}});
        host_.files.Mount({{"maps/box.bsp", map.Write()}});
        host_.Restart(REFLECTIONS);
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap("maps/box.bsp"); }), "");
        // Three cells along x keep cell 0, cell 1 and the last cell apart, which the tests below
        // depend on.
        ASSERT_GE(trWorld.cubeProbeGrid.size.x, 3u);
        // The root node's lower corner is the origin of the grid, so At and the lookup count cells
        // from the same point.
        mins_ = trWorld.world->nodes.front().bounds.mins;
        spacing_ = static_cast<float>(trWorld.cubeProbeGrid.spacing);
    }

    /// Probe 1 serves every cell but `cell`, which probe 2 serves.
    void TwoProbes(Vec3 first, Vec3 second, glm::uvec3 cell) {
        // The default probe already holds index 0, so these two become 1 and 2, the values written
        // into the cells.
        trWorld.cubeProbes.push_back({first, trImages.blackCubeImage});
        trWorld.cubeProbes.push_back({second, trImages.blackCubeImage});
        std::fill(trWorld.cubeProbeCells.begin(), trWorld.cubeProbeCells.end(), 1);
        const glm::uvec3 size = trWorld.cubeProbeGrid.size;
        // x runs fastest, then y, then z. In a grid of 4 x 2 x 2, cell (1, 1, 0) is entry 1 + 4 *
        // 1 = 5.
        trWorld.cubeProbeCells[cell.x + size.x * (cell.y + size.y * cell.z)] = 2;
    }

    /// In cells from the world's lower corner.
    Vec3 At(Vec3 cells) const { return mins_ + cells * spacing_; }

    RendererHost host_;
    Vec3 mins_;
    float spacing_ = 0;
};

TEST_F(NearestProbes, TheDefaultProbeServesFromTheMapsLoadOn) {
    ASSERT_EQ(trWorld.cubeProbes.size(), 1u);
    EXPECT_EQ(trWorld.cubeProbes[0].origin, Vec3(0));
    EXPECT_EQ(trWorld.cubeProbes[0].cubemap, trImages.whiteCubeImage);

    std::array<const cubemapProbe_t*, 2> probes;
    std::array<float, 2> weights;
    R_GetNearestCubeMaps(At({1.5f, 0.5f, 0.5f}), probes, weights);
    EXPECT_EQ(probes[0], &trWorld.cubeProbes[0]);
    // With a single probe both slots point to it, so neither is left unset.
    EXPECT_EQ(probes[1], &trWorld.cubeProbes[0]);
}

TEST_F(NearestProbes, ComeFromTheNearestCornersTheNearerWeighingMore) {
    const Vec3 first = At({0, 0, 0});
    const Vec3 second = At({1, 0, 0});
    TwoProbes(first, second, {1, 0, 0});
    // In cells, the point is about 0.287 from corner (0, 0, 0) and 0.763 from (1, 0, 0). The next
    // corner, (0, 1, 0), is about 0.939 away, so the two chosen are unambiguous.
    const Vec3 position = At({0.25f, 0.1f, 0.1f});

    std::array<const cubemapProbe_t*, 2> probes;
    std::array<float, 2> weights;
    std::array<Vec3, 2> cells;
    R_GetNearestCubeMaps(position, probes, weights, cells);
    EXPECT_EQ(probes[0], &trWorld.cubeProbes[1]);
    EXPECT_EQ(probes[1], &trWorld.cubeProbes[2]);
    const float near = glm::distance(position, first), far = glm::distance(position, second);
    // Each weight is the other probe's share of the summed distance: 0.763 / 1.050 gives about
    // 0.727 for the near one and 0.273 for the far one.
    EXPECT_FLOAT_EQ(weights[0], far / (near + far));
    EXPECT_FLOAT_EQ(weights[1], near / (near + far));
    EXPECT_EQ(cells[0], Vec3(0, 0, 0));
    EXPECT_EQ(cells[1], Vec3(1, 0, 0));

    // The length of the arrays sets how many probes are returned, and a lone probe gets the full
    // weight.
    std::array<const cubemapProbe_t*, 1> nearest;
    std::array<float, 1> weight;
    R_GetNearestCubeMaps(position, nearest, weight);
    EXPECT_EQ(nearest[0], &trWorld.cubeProbes[1]);
    EXPECT_EQ(weight[0], 1);

    // At a probe's origin only that probe shows, whichever other corners are near.
    for (const auto& [at, shown] : {std::pair{first, 1u}, {second, 2u}}) {
        R_GetNearestCubeMaps(at, probes, weights);
        float share = 0;
        // Both slots may hold the same probe through different corners, so the weights are summed
        // by probe, not read from one slot.
        for (size_t k = 0; k < probes.size(); k++)
            share += probes[k] == &trWorld.cubeProbes[shown] ? weights[k] : 0;
        EXPECT_FLOAT_EQ(share, 1) << shown;
    }
}

// Both corners have the probe that stands at the point.
TEST_F(NearestProbes, ShareEquallyWhereTheirDistancesSumToNothing) {
    const Vec3 position = At({0.25f, 0.1f, 0.1f});
    // Distances run to the probes' origins, not to the corners, so both are 0 here and the usual
    // quotient would be 0 / 0. Probe 2 is put in a cell away from the point.
    TwoProbes(position, position, {2, 2, 2});
    std::array<const cubemapProbe_t*, 2> probes;
    std::array<float, 2> weights;
    R_GetNearestCubeMaps(position, probes, weights);
    EXPECT_EQ(probes[0], &trWorld.cubeProbes[1]);
    EXPECT_EQ(weights[0], 0.5f);
    EXPECT_EQ(weights[1], 0.5f);
}

TEST_F(NearestProbes, APointBelowTheWorldsCornerTakesTheLastCell) {
    const glm::uvec3 size = trWorld.cubeProbeGrid.size;
    // At -1.4 cells the nearest corner is -1, which wraps round to the last cell along x. The
    // reported cell stays -1, so it still tells where the corner lies.
    TwoProbes(At({0, 0, 0}), At({-1, 0, 0}), {size.x - 1, 0, 0});
    std::array<const cubemapProbe_t*, 1> probe;
    std::array<float, 1> weight;
    std::array<Vec3, 1> cell;
    R_GetNearestCubeMaps(At({-1.4f, 0.1f, 0.1f}), probe, weight, cell);
    EXPECT_EQ(probe[0], &trWorld.cubeProbes[2]);
    EXPECT_EQ(cell[0], Vec3(-1, 0, 0));

    // Nor do points far away, or nowhere, reach beyond the grid.
    for (Vec3 point : {Vec3(1e30f), Vec3(-1e30f), Vec3(NAN)})
        R_GetNearestCubeMaps(point, probe, weight);
}

} // namespace

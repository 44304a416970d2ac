// The GPU-driven path's generation of the world, as the first frame of a map runs it, at two sizes of map. It needs the
// driver with bindless textures, whose libraries scripts/bench puts first in the search path.

#include <string>
#include <utility>
#include <vector>

#include "common/format.h"
#include "engine/renderer/gpu_driven/bindless_driver.h"
#include "engine/renderer/gpu_driven/generation.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/scene/world_recording.h"
#include "engine/renderer/world/tr_world.h"
#include "harness/bench.h"
#include "large_maps.h"
#include "standin/content/map_builder.h"
#include "support/renderer/renderer_host.h"

namespace {

constexpr int SMALL = 2500;
constexpr int LARGE = 20000;
constexpr int ROUNDS = 21;
/// What the map's surfaces group into: their depth passes and their lit stages.
constexpr uint32_t WORLD_MATERIALS = 2;

/// The seconds of the engine's generation, timed around the hook that the first frame of a map calls.
double timed = 0;
void (*generate)() = nullptr;

void TimedGeneration() {
    timed += Bench::Time(generate);
}

refdef_t Overview() {
    refdef_t view{};
    view.width = Testing::RendererHost::WIDTH;
    view.height = Testing::RendererHost::HEIGHT;
    view.fovX = view.fovY = 90;
    view.viewOrigin = {0, 0, 48};
    view.viewAxis = AnglesToAxis({10, 0, 0});
    view.gradingWeights = {1, 0, 0, 0};
    return view;
}

// Grouping the world's stages into materials, listing their textures, laying out the culling's records and writing
// the buffers should not slow down per surface as the world grows. What each generation costs whatever the map's size
// (the wait for the render thread, making the buffers) would hide that, so the benchmark compares the cost of each
// further surface between two sizes among large maps with that between two sizes among small ones.
const Bench::Case generateGrowth("generate-growth", 1.3, [] {
    // Unmerged, so that generation has every surface of the map to group.
    Testing::RendererHost host(Testing::MaterialSystemOnTheDriver({{"r_mergeLeafSurfaces", "0"}}));
    return Bench::ComparePerFurtherSurface(host, SMALL, LARGE, ROUNDS, [&](int surfaces) {
        host.Restart();
        host.re.LoadWorldMap(Bench::LargeMapName(surfaces).c_str());
        Bench::Check(R_PrepareWorldMaterials != nullptr,
                     "the GPU-driven path is off: it needs the driver with bindless textures that scripts/bench "
                     "unpacks");
        // Each start sets the hook anew.
        generate = std::exchange(R_PrepareWorldMaterials, TimedGeneration);
        timed = 0;
        host.DrawFrame([&] {
            host.re.ClearScene();
            host.re.RenderScene(Overview());
        });
        R_PrepareWorldMaterials = generate;
        Bench::Check(timed > 0, "the frame did not generate the world");
        Bench::Check(materialSystem.DrawsWorld(), "the material system does not draw the world");
        // Unmerged, each surface has its own descriptor. The map's materials differ only in their textures and
        // lightmaps, which do not part materials, so every size groups into the same two.
        const uint32_t count = MaterialCount(materialSystem.materialPacks);
        Bench::Check(
            materialSystem.surfaceDescriptorsCount == uint32_t(surfaces) && count == WORLD_MATERIALS,
            Str::Format("%u of %d surfaces in %u materials", materialSystem.surfaceDescriptorsCount, surfaces, count));
        return timed;
    });
});

} // namespace

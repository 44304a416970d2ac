// The GPU-driven path's generation of the world, as the first frame of a map runs it, at two sizes of map. It needs the
// driver with bindless textures, whose libraries scripts/bench puts first in the search path.

#include <utility>

#include "common/format.h"
#include "engine/renderer/gpu_driven/bindless_driver.h"
#include "engine/renderer/gpu_driven/generation.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/scene/world_recording.h"
#include "engine/renderer/world/tr_world.h"
#include "harness/bench.h"
#include "standin/content/map_builder.h"
#include "support/renderer/renderer_host.h"

namespace {

constexpr int SMALL = 1000;
constexpr int LARGE = 20000;
constexpr int ROUNDS = 5;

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
// the buffers should not slow down per surface as the world grows.
const Bench::Case generateGrowth("generate-growth", 1.3, [] {
    // Unmerged, so that generation has every surface of the map to group.
    Testing::RendererHost host(Testing::MaterialSystemOnTheDriver({{"r_mergeLeafSurfaces", "0"}}));
    host.files.Mount(
        {{"maps/small.bsp", Content::LargeMap(SMALL).Write()}, {"maps/large.bsp", Content::LargeMap(LARGE).Write()}});
    auto perSurface = [&](const char* name, int surfaces) {
        host.Restart();
        host.re.LoadWorldMap(name);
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
        Bench::Check(materialSystem.surfaceDescriptorsCount >= uint32_t(surfaces) &&
                         MaterialCount(materialSystem.materialPacks) > 1,
                     Str::Format("%u of %d surfaces in %u materials", materialSystem.surfaceDescriptorsCount, surfaces,
                                 MaterialCount(materialSystem.materialPacks)));
        return timed / surfaces;
    };
    return Bench::CompareMeasured([&] { return perSurface("maps/large.bsp", LARGE); },
                                  [&] { return perSurface("maps/small.bsp", SMALL); }, ROUNDS);
});

} // namespace

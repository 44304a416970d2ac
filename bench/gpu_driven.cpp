#include <random>
#include <vector>

#include "engine/renderer/gpu_driven/world_surfaces.h"
#include "engine/renderer/scene/draw_surface.h"
#include "harness/bench.h"

namespace {

// Few materials, so that each lists many surfaces.
constexpr uint32_t PROGRAMS = 6;
constexpr size_t IMAGES = 256;
constexpr int MAX_STAGES = 4;

/// The bookkeeping of world generation for `count` surfaces of one to three stages, the GL left out: grouping the
/// stages into materials, listing their images, and laying out the blocks, commands and descriptors. Seconds per
/// surface.
double GeneratePerSurface(uint32_t count) {
    std::vector<image_t> images(IMAGES);
    std::vector<drawSurf_t> drawSurfaces(count);
    std::mt19937 random(7);
    std::vector<shaderStage_t> stages(3);
    stages[1].rgbGen = colorGen_t::WAVEFORM;
    stages[2].bundle[BUNDLE_COLOR].texMods.push_back({.texModType = TexModType::SCROLL});

    const double seconds = Bench::Time([&] {
        WorldGrouping grouping;
        for (uint32_t surface = 0; surface < count; surface++) {
            const uint32_t packIndex = surface % MATERIAL_PACKS;
            GroupedSurface& grouped = grouping.surfaces.emplace_back();
            grouped.drawSurface = &drawSurfaces[surface];
            grouped.range = {.firstIndex = 6 * surface, .count = 6, .sphere = {.radius = 1}};
            uint32_t previous = 0;
            for (uint32_t s = 0, n = 1 + random() % 3; s < n; s++) {
                const bool dynamic = StageDynamicsOf(stages[s], false).dynamic;
                const MaterialKey key{.program = static_cast<uint32_t>(random() % PROGRAMS), .vbo = 1, .ibo = 1};
                Material& material = grouping.packs[packIndex].Find(key, 4 + key.program % 5, previous);
                previous = material.id;
                material.AddStage(surface, dynamic);
                material.AddTexture(&images[random() % IMAGES]);
                grouped.stages.push_back(
                    {.drawn = true, .pack = packIndex, .materialID = material.id, .dynamic = dynamic});
            }
        }
        grouping.descriptors = count;
        const WorldLayout layout = LayOutWorld(grouping, MAX_STAGES);
        Bench::Check(layout.descriptors.size() == size_t(layout.descriptorWords) * count, "descriptors are missing");
    });
    return seconds / count;
}

// Finding a stage's material, listing its surfaces and textures and laying out the world should not slow down per
// surface as the world grows.
const Bench::Case generateGrowth("generate-growth", 1.5, [] {
    return Bench::CompareMeasured([] { return GeneratePerSurface(20000); }, [] { return GeneratePerSurface(1000); });
});

} // namespace

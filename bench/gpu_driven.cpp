#include <random>
#include <vector>

#include "engine/renderer/gpu_driven/generation.h"
#include "harness/bench.h"

namespace {

// Few materials, so that each lists many surfaces.
constexpr uint32_t PROGRAMS = 6;
constexpr size_t IMAGES = 256;

/// The bookkeeping of world generation for `surfaces` surfaces of one to three stages; the seconds per surface.
double GeneratePerSurface(uint32_t surfaces) {
    std::vector<image_t> images(IMAGES);
    std::mt19937 random(7);
    std::vector<shaderStage_t> stages(3);
    stages[1].rgbGen = colorGen_t::WAVEFORM;
    stages[2].bundle[BUNDLE_COLOR].texMods.push_back({.texModType = TexModType::SCROLL});

    const double seconds = Bench::Time([&] {
        MaterialPacks packs;
        for (uint32_t surface = 0; surface < surfaces; surface++) {
            MaterialPack& pack = packs[surface % MATERIAL_PACKS];
            const uint32_t count = 1 + random() % 3;
            uint32_t previous = 0;
            for (uint32_t s = 0; s < count; s++) {
                const StageDynamics dynamics = StageDynamicsOf(stages[s], false);
                const MaterialKey key{.program = static_cast<uint32_t>(random() % PROGRAMS), .vbo = 1, .ibo = 1};
                WorldMaterial& material = pack.Find(key, 4 + key.program % 5, previous);
                previous = material.id;
                material.AddStage(surface, dynamics.dynamic);
                material.AddTexture(&images[random() % IMAGES]);
                material.drawCommands++;
            }
        }
        LayOutBlocks(packs);
        for (MaterialPack& pack : packs) {
            for (WorldMaterial& material : pack.materials) {
                for (uint32_t n = 0; n < material.staticStages; n++)
                    Bench::DoNotOptimize(material.NextBlock(false));
                for (uint32_t n = 0; n < material.dynamicStages; n++)
                    Bench::DoNotOptimize(material.NextBlock(true));
            }
        }
        Bench::Check(LayOutBatches(packs).batchCount >= surfaces / SURFACE_COMMANDS_PER_BATCH, "too few batches");
    });
    return seconds / surfaces;
}

// Finding a stage's material and listing its surfaces and textures should not slow down as the world grows.
const Bench::Case generateGrowth("generate-growth", 1.5, [] {
    return Bench::CompareMeasured([] { return GeneratePerSurface(20000); }, [] { return GeneratePerSurface(1000); });
});

} // namespace

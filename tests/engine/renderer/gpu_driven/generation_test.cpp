/*
 * Checks, without starting a renderer, the CPU side of preparing a world for GPU-driven drawing.
 * Stages look up or add materials by key in a pack, and the materials then get blocks for their
 * stage data and batches for their draw commands. Surface descriptors point into those batches by
 * command number. The tests build their own packs, so the expected IDs and offsets count from zero
 * and can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <vector>

#include "engine/renderer/gpu_driven/generation.h"

namespace {

// Keys from this differ in the program alone, so each new number makes a new material and a
// repeated one finds the old.
MaterialKey Key(uint32_t program) {
    return {.program = program, .stateBits = 0x10, .vbo = 1, .ibo = 2};
}

TEST(WorldMaterials, PacksFollowTheSort) {
    struct Case {
        float sort;
        int pack;
    };
    // The packs do not rise with the sort: of the values tried, 2 alone gives pack 0 and 3 to 4
    // give pack 1, while those below 2 share pack 2 with the high ones.
    for (auto [sort, pack] : {Case{2, 0}, Case{3, 1}, Case{3.5f, 1}, Case{4, 1}, Case{0, 2}, Case{1, 2}, Case{1.5f, 2},
                              Case{5, 2}, Case{22, 2}})
        EXPECT_EQ(MaterialPackForSort(sort), pack) << sort;
}

TEST(WorldMaterials, LaterStagesTakeNoEarlierMaterial) {
    MaterialPack pack;
    for (uint32_t program = 0; program < 6; program++)
        EXPECT_EQ(pack.Find(Key(program), 4, 0).id, program);

    // A first stage on material 5 and a second one like material 2: the second gets a material of its own.
    EXPECT_EQ(pack.Find(Key(2), 4, 5).id, 6u);
    // The last argument bounds the search from below: from 0 it finds material 2, from 3 it passes
    // that one and finds 6, and from 7 it passes both and adds material 7.
    EXPECT_EQ(pack.Find(Key(2), 4, 0).id, 2u);
    EXPECT_EQ(pack.Find(Key(2), 4, 3).id, 6u);
    EXPECT_EQ(pack.Find(Key(2), 4, 7).id, 7u);
    EXPECT_EQ(pack.materials.size(), 8u);

    // The bits added here are ones that MaterialStateBits takes out again, so the key still
    // matches material 3.
    MaterialKey other = Key(3);
    other.stateBits = MaterialStateBits(other.stateBits | 0x03800000u | 0xC0000000u);
    EXPECT_EQ(pack.Find(other, 4, 0).id, 3u);
    // One field changes at a time, and each must be enough to keep the key from matching. IDs 0 to
    // 7 are taken, so a new material has an ID of at least 8.
    for (auto change : std::initializer_list<std::function<void(MaterialKey&)>>{
             [](MaterialKey& k) { k.vbo++; }, [](MaterialKey& k) { k.ibo++; }, [](MaterialKey& k) { k.cullType++; },
             [](MaterialKey& k) { k.usePolygonOffset = true; }, [](MaterialKey& k) { k.stateBits++; }}) {
        MaterialKey key = Key(3);
        change(key);
        EXPECT_GE(pack.Find(key, 4, 0).id, 8u);
    }
}

TEST(WorldMaterials, StagesThatChangeOverTimeAreDynamic) {
    struct Case {
        const char* what;
        std::function<void(shaderStage_t&)> make;
        bool deforms;
        StageDynamics expected;
    };
    // One operation is enough for an expression to count as present; its content does not matter
    // here.
    auto expression = [](expression_t& e) { e.numOps = 1; };
    // The expected flags name what must be refreshed over time. A condition or a deformation sets
    // only the general flag, and an expression in the specular exponent sets none.
    const Case cases[] = {
        {"still", [](shaderStage_t&) {}, false, {}},
        {"wave colour",
         [](shaderStage_t& s) { s.rgbGen = colorGen_t::WAVEFORM; },
         false,
         {.colorDynamic = true, .dynamic = true}},
        {"alpha expression",
         [](shaderStage_t& s) { s.alphaGen = alphaGen_t::CUSTOM; },
         false,
         {.colorDynamic = true, .dynamic = true}},
        {"specular exponent", [&](shaderStage_t& s) { expression(s.specularExponentMinExp); }, false, {}},
        {"condition", [&](shaderStage_t& s) { expression(s.ifExp); }, false, {.dynamic = true}},
        {"deforms", [](shaderStage_t&) {}, true, {.dynamic = true}},
        {"video",
         [](shaderStage_t& s) { s.bundle[BUNDLE_GLOW].isVideoMap = true; },
         false,
         {.texturesDynamic = true, .dynamic = true}},
        {"animation",
         [](shaderStage_t& s) { s.bundle[BUNDLE_COLOR].numImages = 2; },
         false,
         {.texturesDynamic = true, .dynamic = true}},
        {"still stretch",
         [](shaderStage_t& s) { s.bundle[BUNDLE_COLOR].texMods.push_back({.texModType = TexModType::STRETCH}); },
         false,
         {}},
        {"scroll after an empty step",
         [](shaderStage_t& s) {
             // The empty step must not end the walk over the texture modifiers, or the scroll
             // behind it would be missed.
             s.bundle[BUNDLE_NORMAL].texMods = {{.texModType = TexModType::NONE}, {.texModType = TexModType::SCROLL}};
         },
         false,
         {.texMatricesDynamic = true, .dynamic = true}},
        {"shear without expressions",
         [](shaderStage_t& s) { s.bundle[BUNDLE_COLOR].texMods.push_back({.texModType = TexModType::SHEAR}); },
         false,
         {}},
    };
    for (const Case& c : cases) {
        shaderStage_t stage;
        c.make(stage);
        const StageDynamics got = StageDynamicsOf(stage, c.deforms);
        EXPECT_EQ(got.colorDynamic, c.expected.colorDynamic) << c.what;
        EXPECT_EQ(got.texMatricesDynamic, c.expected.texMatricesDynamic) << c.what;
        EXPECT_EQ(got.texturesDynamic, c.expected.texturesDynamic) << c.what;
        EXPECT_EQ(got.dynamic, c.expected.dynamic) << c.what;
    }
}

TEST(WorldMaterials, BlocksLieOnTheirStrideAndApart) {
    MaterialPacks packs;
    Material& odd = packs[0].Find(Key(1), 3, 0);
    Material& screen = packs[1].Find(Key(2), 0, 0);
    Material& wide = packs[2].Find(Key(3), 4, 0);
    // The first argument is the surface and the second says whether the stage is dynamic. Two
    // stages of surface 2 list it once in the material, yet each still gets a block of its own
    // below.
    odd.AddStage(0, false);
    odd.AddStage(1, true);
    screen.AddStage(1, true);
    screen.AddStage(2, false);
    wide.AddStage(2, true);
    wide.AddStage(2, true);
    EXPECT_EQ(odd.surfaces, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(wide.surfaces, (std::vector<uint32_t>{2}));

    const BlockLayout layout = LayOutBlocks(packs);
    // The dynamic region starts on no multiple of the odd stride: its blocks are found by their words.
    EXPECT_EQ(layout.dynamicDrawSurfsOffset, 4u);
    // The one static block takes words 0 to 2, and the dynamic region starts at 4. The odd block
    // fits at word 6, the next multiple of 3, and the wide ones at 12 and 16, which ends the
    // layout at 20.
    EXPECT_EQ(layout.totalWords, 20u);
    EXPECT_EQ(layout.dynamicDrawSurfsSize, 16u);

    std::vector<bool> used(layout.totalWords);
    // Takes the material's next block and marks its words, so that an overlap with any block taken
    // before shows up as a word already used.
    auto take = [&](Material& material, bool dynamic) {
        const MaterialBlock block = material.NextBlock(dynamic);
        EXPECT_EQ(block.index * material.stride, block.word);
        EXPECT_EQ(block.word >= layout.dynamicDrawSurfsOffset, dynamic);
        for (uint32_t word = block.word; word < block.word + material.stride; word++) {
            // This must come before the word is used as an index. It leaves only the lambda when
            // it fails, not the test.
            ASSERT_LT(word, used.size());
            EXPECT_FALSE(used[word]) << word;
            used[word] = true;
        }
    };
    take(odd, false);
    take(odd, true);
    take(wide, true);
    take(wide, true);
    // With a stride of zero there are no words to place and nothing to divide by, so the block is
    // simply number 0 at word 0.
    EXPECT_EQ(screen.NextBlock(true).index, 0u);
    EXPECT_EQ(screen.NextBlock(false).word, 0u);
}

TEST(WorldMaterials, BatchesHoldSixtyFourCommands) {
    MaterialPacks packs;
    // 130 commands need three batches (64 + 64 + 2), none need no batch, and 64 fill exactly one.
    packs[0].Find(Key(1), 4, 0).drawCommands = 130;
    packs[1].Find(Key(2), 4, 0).drawCommands = 0;
    packs[2].Find(Key(3), 4, 0).drawCommands = 64;
    const BatchLayout layout = LayOutBatches(packs);
    EXPECT_EQ(layout.batchCount, 4u);
    // Each entry holds the material's global ID and the first batch of that material, not the
    // batch's own number. The material without commands has no entry but still uses up ID 1, so
    // the last one is 2.
    EXPECT_EQ(layout.batches, (std::vector<std::array<uint32_t, 2>>{{0, 0}, {0, 0}, {0, 0}, {2, 3}}));
    EXPECT_EQ(packs[1].materials[0].globalID, 1u);
    EXPECT_EQ(packs[2].materials[0].surfaceCommandBatchOffset, 3u);
}

TEST(WorldMaterials, WorldsBeyondTheCullingAreRefused) {
    MaterialPacks packs;
    // A world without materials is refused even though it needs no batches.
    EXPECT_TRUE(RefuseWorld(packs, 0));
    // The materials are spread over the packs because the limit applies to their sum. Both limits
    // are inclusive: exactly the maximum of each is still accepted.
    for (uint32_t program = 0; program < MAX_WORLD_MATERIALS; program++)
        packs[program % MATERIAL_PACKS].Find(Key(program), 4, 0);
    EXPECT_FALSE(RefuseWorld(packs, MAX_SURFACE_BATCHES));
    EXPECT_TRUE(RefuseWorld(packs, MAX_SURFACE_BATCHES + 1));
    packs[0].Find(Key(MAX_WORLD_MATERIALS), 4, 0);
    EXPECT_TRUE(RefuseWorld(packs, 1));
}

TEST(WorldMaterials, TexturesAreListedOnce) {
    MaterialPack pack;
    Material& material = pack.Find(Key(1), 4, 0);
    image_t a, b;
    // Repeats are dropped and the order of first appearance is kept.
    for (const image_t* image : {&a, &b, &a, &b, &b})
        material.AddTexture(image);
    EXPECT_EQ(material.textures, (std::vector<const image_t*>{&a, &b}));
}

TEST(WorldMaterials, DescriptorsListTheDepthCommandFirst) {
    const int maxStages = 4;
    // The descriptor starts out full of sevens, so a slot that the writer fails to clear cannot
    // pass for an empty one.
    std::vector<uint32_t> descriptor(DESCRIPTOR_SPHERE_WORDS + SurfaceCommandSlots(maxStages), 7);
    std::vector<SurfaceCommand> commands(SURFACE_COMMANDS_PER_BATCH * 3 * MAX_VIEWFRAMES);
    const uint32_t count = SURFACE_COMMANDS_PER_BATCH * 3;
    // A depth pre-pass and as many stages as a descriptor can have: the reserved slot takes the last one.
    std::vector<SurfaceStageCommand> stages = {{.batchOffset = 0, .drawCommandID = 5, .command = {3, 0, 1}}};
    for (uint32_t s = 0; s < maxStages; s++)
        stages.push_back({.batchOffset = 1 + s / 2, .drawCommandID = s, .command = {6, 3 * s, 10 + s}});
    const BoundingSphere sphere{.origin = {1, -2, 3}, .radius = 4.5f};
    ASSERT_TRUE(WriteSurfaceDescriptor(descriptor, std::span(commands).first(count), sphere, stages));

    EXPECT_EQ(std::bit_cast<float>(descriptor[1]), -2.0f);
    EXPECT_EQ(std::bit_cast<float>(descriptor[3]), 4.5f);
    // A slot holds batch * 64 + command + 1, which leaves 0 for an empty slot. The depth command
    // gives 0 + 5 + 1 = 6, and stage 2, in batch 2, gives 128 + 2 + 1 = 131.
    EXPECT_EQ(std::vector(descriptor.begin() + DESCRIPTOR_SPHERE_WORDS, descriptor.end()),
              (std::vector<uint32_t>{6, 65, 66, 131, 132, 0, 0, 0}));
    // Slot value 131 means index 130, where stage 2 put its base instance of 10 + 2.
    EXPECT_EQ(commands[130].drawCommand.baseInstance, 12u);

    CopySurfaceCommandsToViewFrames(commands, count);
    // Every view of every frame gets the same commands, all disabled, including those written
    // above.
    for (size_t i = 0; i < commands.size(); i++) {
        EXPECT_EQ(commands[i].enabled, 0u);
        EXPECT_EQ(commands[i].drawCommand.firstIndex, commands[i % count].drawCommand.firstIndex) << i;
    }
    EXPECT_EQ(commands[count * 19 + 5].drawCommand.count, 3u);

    // One stage more than there are slots must be refused rather than cut short.
    stages.resize(SurfaceCommandSlots(maxStages) + 1);
    EXPECT_FALSE(WriteSurfaceDescriptor(descriptor, std::span(commands).first(count), sphere, stages));
    // Batch 3 begins at command 192, just past the 192 commands of the span.
    stages = {{.batchOffset = 3}};
    EXPECT_FALSE(WriteSurfaceDescriptor(descriptor, std::span(commands).first(count), sphere, stages));
}

} // namespace

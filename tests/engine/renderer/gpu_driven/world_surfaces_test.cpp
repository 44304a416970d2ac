/*
 * Checks how world surfaces are picked, grouped into materials and laid out as draw commands. The
 * first two tests use hand-made structs to pin down which material a surface brings in and which
 * index range it draws. GroupWorldSurfaces then sorts collected surfaces into material packs, and
 * LayOutWorld turns such a grouping into blocks, commands and descriptors. Descriptor words name
 * commands by one-based id, so the layout tests go from surface to stage to descriptor word to
 * command and compare the two ends. The tests on a map read the global trWorld, which is filled by
 * loading the map through a RendererHost.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <vector>

#include "bindless_driver.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gpu_driven/world_surfaces.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/scene/entity.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/surfaces.h"
#include "engine/renderer/world/tr_world.h"
#include "engine/renderer/world/world.h"

namespace {

TEST(WorldSurfaces, OnlyTheWorldsOwnMaterialsAreGrouped) {
    trRefEntity_t world{}, model{};
    shader_t wall, remap;
    wall.remappedShader = &remap;
    struct Case {
        const char* what;
        std::function<void(drawSurf_t&, shader_t&)> make;
        const shader_t* expected;
    };
    shader_t plain;
    // Each case changes a surface that would otherwise be accepted, so its expected result hangs
    // on that one change. The case that turns remap into a sky must stay last: remap is not reset
    // between cases, and the earlier remapped case needs it as an ordinary material.
    const Case cases[] = {
        {"plain", [](drawSurf_t&, shader_t&) {}, &plain},
        {"remapped", [&](drawSurf_t& d, shader_t&) { d.shader = &wall; }, &remap},
        {"of a model", [&](drawSurf_t& d, shader_t&) { d.entity = &model; }, nullptr},
        {"without a material", [](drawSurf_t& d, shader_t&) { d.shader = nullptr; }, nullptr},
        {"sky", [](drawSurf_t&, shader_t& s) { s.isSky = true; }, nullptr},
        {"portal", [](drawSurf_t&, shader_t& s) { s.isPortal = true; }, nullptr},
        {"autosprite", [](drawSurf_t&, shader_t& s) { s.autoSpriteMode = 2; }, nullptr},
        {"remapped to a sky",
         [&](drawSurf_t& d, shader_t&) {
             d.shader = &wall;
             remap.isSky = true;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        drawSurf_t surface{};
        surface.entity = &world;
        surface.shader = &plain;
        c.make(surface, plain);
        EXPECT_EQ(WorldMaterialOf(surface, world), c.expected) << c.what;
        // Cases may have set flags on the shared material. Assigning a fresh value clears them but
        // keeps the address, which the expected pointers rely on.
        plain = shader_t{};
    }
}

TEST(WorldSurfaces, RangesComeFromTheStaticBuffers) {
    VBO_t vbo;
    IBO_t ibo;
    std::vector<srfTriangle_t> triangles(5);
    srfSurfaceFace_t face{};
    face.surfaceType = SF_FACE;
    // Bounds from x = 0 to x = 2 have their centre at 1 and a radius of 1, both exact in floating
    // point, so the sphere can be compared with EXPECT_EQ.
    face.SetBounds({{0, 0, 0}, {2, 0, 0}});
    face.triangles = triangles;
    face.firstIndex = 30;
    face.vbo = &vbo;
    face.ibo = &ibo;
    const std::optional range = StaticRangeOf(face);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->vbo, &vbo);
    EXPECT_EQ(range->firstIndex, 30u);
    // Five triangles of three indexes make 15. A face has its count derived from its triangles,
    // while the mesh below states it in numIndexes.
    EXPECT_EQ(range->count, 15u);
    EXPECT_EQ(range->sphere.radius, 1.0f);
    EXPECT_EQ(range->sphere.origin.x, 1.0f);

    srfVBOMesh_t mesh{};
    mesh.surfaceType = SF_VBO_MESH;
    mesh.vbo = &vbo;
    mesh.ibo = &ibo;
    mesh.numIndexes = 12;
    EXPECT_EQ(StaticRangeOf(mesh)->count, 12u);

    srfFlare_t flare{};
    flare.surfaceType = SF_FLARE;
    surface_t skip{SF_SKIP};
    // The last two are copies of the face that was accepted above, each with a single thing taken
    // away: its triangles or its vertex buffer.
    srfSurfaceFace_t empty = face;
    empty.triangles = {};
    srfSurfaceFace_t loose = face;
    loose.vbo = nullptr;
    for (const surface_t* nothing : std::initializer_list<const surface_t*>{&flare, &skip, &empty, &loose})
        EXPECT_FALSE(StaticRangeOf(*nothing)) << nothing->surfaceType;
}

TEST(WorldSurfaces, StagesListTheirImagesAndLightMapsWithHandles) {
    Testing::RendererHost host(Testing::MaterialSystemOnTheDriver());
    host.files.MountBuilt("map-yard");
    host.Restart();
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    host.re.LoadWorldMap("maps/yard.bsp");
    ASSERT_TRUE(trWorld.world);

    // The conditions run from left to right as guards: a material, then at least one stage, then a
    // lightmap number within the loaded ones, and only then the first image. What follows can
    // therefore index stages[0] and the lightmaps without further checks.
    const auto lit = std::ranges::find_if(trWorld.world->surfaces, [](const bspSurface_t& surface) {
        return surface.shader && !surface.shader->stages.empty() && surface.lightmapNum >= 0 &&
               surface.lightmapNum < std::ssize(trWorld.lightmaps) && surface.shader->stages[0].bundle[0].image[0];
    });
    ASSERT_NE(lit, trWorld.world->surfaces.end());
    const shaderStage_t& stage = lit->shader->stages[0];
    const StageSurface surface{*lit->shader, stage, lit->lightmapNum, true};

    MaterialPack pack;
    Material& material = pack.Find({}, 4, 0);
    // Collecting the same stage twice stands for two surfaces that share a material. The lightmap
    // must still be listed once, so textures are added only when they are not there yet.
    CollectStageTextures(material, surface);
    CollectStageTextures(material, surface);
    const std::vector listed = material.textures;
    EXPECT_NE(std::ranges::find(listed, stage.bundle[0].image[0]), listed.end());
    EXPECT_EQ(std::ranges::count(listed, trWorld.lightmaps[lit->lightmapNum]), 1);
    // Shaders reach these images by handle and not through a bound texture unit, so a zero handle
    // would leave the stage without its picture.
    for (const image_t* image : listed)
        EXPECT_NE(image->bindlessHandle, 0u) << image->name;
}

TEST(WorldSurfaces, ADepthPrePassIsListedBeforeTheStages) {
    drawSurf_t depth{}, wall{};
    depth.isDepthPass = true;
    wall.depthSurface = &depth;
    WorldGrouping grouping;
    Material& depthMaterial = grouping.packs[0].Find({.program = 1}, 4, 0);
    Material& wallMaterial = grouping.packs[1].Find({.program = 2}, 8, 0);
    auto add = [&](const drawSurf_t& d, uint32_t pack, Material& material, uint32_t firstIndex, bool dynamic) {
        // The stage is added before the surface is pushed, because the size of the list at this
        // moment is the index that the surface is about to get.
        material.AddStage(static_cast<uint32_t>(grouping.surfaces.size()), dynamic);
        grouping.surfaces.push_back(
            {.drawSurface = &d,
             .range = {.firstIndex = firstIndex, .count = 6},
             .stages = {{.drawn = true, .pack = pack, .materialID = material.id, .dynamic = dynamic}}});
    };
    add(depth, 0, depthMaterial, 12, false);
    add(wall, 1, wallMaterial, 30, true);
    // A stage that is not drawn gets no command, so the descriptor word after the wall's must stay
    // 0.
    grouping.surfaces.back().stages.push_back({});
    // Two surfaces but one descriptor: the depth surface has none of its own and puts its command
    // into the wall's, ahead of the wall's stages.
    grouping.descriptors = 1;

    const WorldLayout layout = LayOutWorld(grouping, 4);
    ASSERT_EQ(layout.descriptors.size(), layout.descriptorWords);
    // Command ids start at 1 so that 0 can mean an empty slot; the command itself is at id - 1.
    const uint32_t depthCommand = layout.descriptors[DESCRIPTOR_SPHERE_WORDS];
    const uint32_t wallCommand = layout.descriptors[DESCRIPTOR_SPHERE_WORDS + 1];
    EXPECT_EQ(layout.descriptors[DESCRIPTOR_SPHERE_WORDS + 2], 0u);
    ASSERT_TRUE(depthCommand && wallCommand);
    EXPECT_EQ(layout.surfaceCommands[depthCommand - 1].drawCommand.firstIndex, 12u);
    EXPECT_EQ(layout.surfaceCommands[wallCommand - 1].drawCommand.firstIndex, 30u);
    // The wall's block is the first of the dynamic region, which starts past the depth's one static block.
    EXPECT_EQ(layout.surfaceCommands[wallCommand - 1].drawCommand.baseInstance, 1u);
    // The pair is the surface's index and the stage's index within it: the wall is surface 1 and
    // its dynamic stage is stage 0.
    EXPECT_EQ(layout.dynamicStages, (std::vector<std::array<uint32_t, 2>>{{1, 0}}));
}

TEST(WorldSurfaces, TheYardsStagesShareFewMaterialsInOrder) {
    Testing::RendererHost host(Testing::MaterialSystemOnTheDriver());
    host.files.MountBuilt("map-yard");
    host.Restart();
    host.re.LoadWorldMap("maps/yard.bsp");
    ASSERT_TRUE(trWorld.world);

    std::vector<drawSurf_t> collected;
    size_t stages = 0;
    for (const bspSurface_t& surface : trWorld.world->surfaces) {
        if (!surface.shader || !surface.data)
            continue;
        drawSurf_t& d = collected.emplace_back();
        d.entity = &tr.worldEntity;
        d.surface = surface.data;
        d.shader = surface.shader;
        d.sortKey = drawSurf_t::MakeSortKey(surface.shader->sortedIndex, surface.lightmapNum, -1, 0, 0);
        d.bspSurface = true;
        // Counts the stages that could be drawn at most, from surfaces with both a static range
        // and a world material. It serves as the yardstick for the number really drawn.
        stages +=
            StaticRangeOf(*surface.data) && WorldMaterialOf(d, tr.worldEntity) ? surface.shader->stages.size() : 0;
    }
    const WorldGrouping grouping = GroupWorldSurfaces(collected, tr.worldEntity);
    ASSERT_FALSE(grouping.surfaces.empty());
    EXPECT_EQ(grouping.descriptors, grouping.surfaces.size());
    EXPECT_FALSE(RefuseWorld(grouping.packs, 1));
    // Far fewer materials than surfaces, and each stage counted once in its material.
    EXPECT_LT(MaterialCount(grouping.packs) * 4, grouping.surfaces.size());

    size_t drawn = 0, counted = 0;
    for (const GroupedSurface& surface : grouping.surfaces) {
        ASSERT_EQ(surface.stages.size(), surface.drawSurface->shader->stages.size());
        // Material ids may repeat or rise along a surface's stages but not fall: 3, 3, 7 passes
        // and 3, 2 fails. The stages of a surface share one pack, so going through that pack by id
        // keeps them in order.
        uint32_t previous = 0;
        for (const SurfaceStage& stage : surface.stages) {
            if (!stage.drawn)
                continue;
            drawn++;
            EXPECT_EQ(stage.pack, uint32_t(MaterialPackForSort(surface.material->sort)));
            EXPECT_GE(stage.materialID, previous);
            previous = stage.materialID;
        }
    }
    for (const MaterialPack& pack : grouping.packs) {
        for (const Material& material : pack.materials)
            counted += material.totalStaticDrawSurfCount + material.totalDynamicDrawSurfCount;
    }
    EXPECT_EQ(counted, drawn);
    // Keeps the test from passing on a grouping that dropped most stages, since the loops above
    // would agree on a small number just as well.
    EXPECT_GT(drawn, stages / 2);

    // The stages' blocks are read below from this copy, the one that was handed to LayOutWorld.
    WorldGrouping laid = grouping;
    const WorldLayout layout = LayOutWorld(laid, trMaterials.maxStages);
    // The command list is filled up to whole batches, and that whole list is repeated for each of
    // the MAX_VIEWFRAMES.
    const uint32_t count = layout.batches.batchCount * SURFACE_COMMANDS_PER_BATCH;
    ASSERT_EQ(layout.surfaceCommands.size(), size_t(count) * MAX_VIEWFRAMES);
    ASSERT_EQ(layout.descriptors.size(), size_t(layout.descriptorWords) * grouping.descriptors);
    size_t listed = 0, dynamic = 0;
    for (size_t s = 0; s < laid.surfaces.size(); s++) {
        const GroupedSurface& surface = laid.surfaces[s];
        const std::span descriptor =
            std::span(layout.descriptors).subspan(s * layout.descriptorWords, layout.descriptorWords);
        // Slots count drawn stages only. With stages drawn, skipped, drawn, the third stage has
        // the second slot.
        size_t slot = DESCRIPTOR_SPHERE_WORDS;
        for (const SurfaceStage& stage : surface.stages) {
            if (!stage.drawn)
                continue;
            dynamic += stage.dynamic;
            const Material& material = laid.packs[stage.pack].materials[stage.materialID];
            // A block may end exactly at the end of the buffer, hence the + 1.
            EXPECT_LT(stage.block.word + material.stride, layout.blocks.totalWords + 1);
            // Static blocks lie before dynamicDrawSurfsOffset and dynamic ones from it onwards. A
            // dynamic stage whose material has a stride of 0 is expected on the static side.
            EXPECT_EQ(stage.block.word >= layout.blocks.dynamicDrawSurfsOffset, stage.dynamic && material.stride != 0);
            const uint32_t id = descriptor[slot++];
            ASSERT_GT(id, 0u);
            const SurfaceCommand& command = layout.surfaceCommands[id - 1];
            EXPECT_EQ(command.drawCommand.count, surface.range.count);
            EXPECT_EQ(command.drawCommand.firstIndex, surface.range.firstIndex);
            EXPECT_EQ(command.drawCommand.baseInstance, stage.block.index);
            listed++;
        }
        // Descriptors are arrays of 32-bit words, so the radius in word 3 is stored as the bits of
        // a float.
        EXPECT_EQ(std::bit_cast<float>(descriptor[3]), surface.range.sphere.radius);
    }
    EXPECT_EQ(listed, drawn);
    EXPECT_EQ(layout.dynamicStages.size(), dynamic);
    // Nothing is enabled yet, the filler commands included, and command i has the same base
    // instance in each frame's copy.
    for (size_t i = 0; i < layout.surfaceCommands.size(); i++) {
        EXPECT_EQ(layout.surfaceCommands[i].enabled, 0u);
        ASSERT_EQ(layout.surfaceCommands[i].drawCommand.baseInstance,
                  layout.surfaceCommands[i % count].drawCommand.baseInstance);
    }
}

} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "bindless_driver.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gpu_driven/world_surfaces.h"
#include "engine/renderer/material/material.h"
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
        plain = shader_t{};
    }
}

TEST(WorldSurfaces, RangesComeFromTheStaticBuffers) {
    VBO_t vbo;
    IBO_t ibo;
    std::vector<srfTriangle_t> triangles(5);
    srfSurfaceFace_t face{};
    face.surfaceType = SF_FACE;
    face.SetBounds({{0, 0, 0}, {2, 0, 0}});
    face.triangles = triangles;
    face.firstIndex = 30;
    face.vbo = &vbo;
    face.ibo = &ibo;
    const std::optional range = StaticRangeOf(face);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->vbo, &vbo);
    EXPECT_EQ(range->firstIndex, 30u);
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
    srfSurfaceFace_t empty = face;
    empty.triangles = {};
    srfSurfaceFace_t loose = face;
    loose.vbo = nullptr;
    for (const surface_t* nothing : std::initializer_list<const surface_t*>{&flare, &skip, &empty, &loose})
        EXPECT_FALSE(StaticRangeOf(*nothing)) << nothing->surfaceType;
}

TEST(WorldSurfaces, StagesListTheirImagesAndLightMapsWithHandles) {
    Testing::RendererHost host({.settings = {{"r_materialSystem", "1"}, {"r_realtimeLightingRenderer", "0"}},
                                .environment = Testing::BindlessDriver()});
    host.files.MountBuilt("map-yard");
    host.Restart();
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    host.re.LoadWorldMap("maps/yard.bsp");
    ASSERT_TRUE(trWorld.world);

    const auto lit = std::ranges::find_if(trWorld.world->surfaces, [](const bspSurface_t& surface) {
        return surface.shader && !surface.shader->stages.empty() && surface.lightmapNum >= 0 &&
               surface.lightmapNum < std::ssize(trWorld.lightmaps) && surface.shader->stages[0].bundle[0].image[0];
    });
    ASSERT_NE(lit, trWorld.world->surfaces.end());
    const shaderStage_t& stage = lit->shader->stages[0];
    const StageSurface surface{*lit->shader, stage, lit->lightmapNum, true};

    MaterialPack pack;
    WorldMaterial& material = pack.Find({}, 4, 0);
    CollectStageTextures(material, surface);
    CollectStageTextures(material, surface);
    const std::vector listed = material.textures;
    EXPECT_NE(std::ranges::find(listed, stage.bundle[0].image[0]), listed.end());
    EXPECT_EQ(std::ranges::count(listed, trWorld.lightmaps[lit->lightmapNum]), 1);
    for (const image_t* image : listed)
        EXPECT_NE(image->bindlessHandle, 0u) << image->name;
}

TEST(WorldSurfaces, TheYardsStagesShareFewMaterialsInOrder) {
    Testing::RendererHost host({.settings = {{"r_materialSystem", "1"}, {"r_realtimeLightingRenderer", "0"}},
                                .environment = Testing::BindlessDriver()});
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
        for (const WorldMaterial& material : pack.materials)
            counted += material.staticStages + material.dynamicStages;
    }
    EXPECT_EQ(counted, drawn);
    EXPECT_GT(drawn, stages / 2);
}

} // namespace

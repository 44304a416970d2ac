#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gpu_driven/world_surfaces.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/scene/entity.h"
#include "engine/renderer/world/surfaces.h"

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

} // namespace

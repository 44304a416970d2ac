#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindless_driver.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"

namespace {

using Testing::RendererHost;

// A panel for each kind of stage, on the textures of the yard's pak.
const char* const MATERIALS = R"(
gallery/wall { { map textures/yard/plaster } }
gallery/generic { { map textures/yard/terracotta
rgbGen const ( 0.9 0.6 0.3 ) } }
gallery/lit { { diffuseMap textures/yard/ashlar
normalMap textures/yard/ashlar_n } }
gallery/offset { polygonOffset { map textures/yard/mosaic } }
gallery/twosided { cull none { map textures/yard/wood } }
gallery/leaves { cull none { diffuseMap textures/yard/leaves
alphaFunc GE128 } }
gallery/banner { cull none deformVertexes wave 48 sin 0 1.5 0 0.4 { diffuseMap textures/yard/banner
alphaFunc GE128 } }
gallery/water { surfaceparm trans surfaceparm nolightmap sort underwater { stage liquidMap
map textures/yard/water_n
maskDepth
blendFunc blend
alphaGen const 0.7
rgbGen const ( 0.12 0.3 0.34 )
fogDensity 0.03
fresnelScale 0.3 } }
gallery/flame { surfaceparm nolightmap surfaceparm trans cull none { map textures/yard/flame
blendFunc add } }
gallery/screen { surfaceparm nolightmap { stage screenMap
map textures/yard/window } }
)";

struct Exhibit {
    const char* material;
    bool lightMapped;
    bool facingAway = false;
};

/// Four columns by three rows, from the top left as the viewer sees them. Those without a light map are lit by the
/// grid when their stage takes light.
const Exhibit EXHIBITS[] = {
    {"gallery/generic", false},       {"gallery/lit", true},    {"gallery/lit", false},     {"gallery/offset", true},
    {"gallery/twosided", true, true}, {"gallery/leaves", true}, {"gallery/banner", true},   {"gallery/screen", false},
    {"gallery/water", false},         {"gallery/flame", false}, {"gallery/generic", false}, {"gallery/lit", true},
};

/// A lit room whose east wall holds the exhibits, before a viewer in the west. With deluxe mapping each light map is
/// followed by its map of directions.
Content::MapBuilder Gallery(bool deluxe) {
    Content::MapBuilder map;
    const int light = map.AddLightmap(90, 80, 70);
    if (deluxe) {
        map.AddLightmap(128, 160, 255);
        map.worldspawn.push_back({"deluxeMapping", "1"});
    }
    map.world.AddHollowBox("gallery/wall", {{-256, -256, 0}, {512, 256, 256}});
    for (Content::MapSurface& wall : map.world.surfaces)
        wall.lightmap = light;
    for (int i = 0; i < int(std::size(EXHIBITS)); i++) {
        const Exhibit& exhibit = EXHIBITS[i];
        const float left = 180.0f - 95.0f * float(i % 4), bottom = 170.0f - 70.0f * float(i / 4);
        // Facing the viewer, its right runs to -y; turned away, to +y from the other side.
        Content::MapSurface panel =
            exhibit.facingAway ? Content::Panel(exhibit.material, {300, left - 80, bottom}, {0, 80, 0}, {0, 0, 55}, 4)
                               : Content::Panel(exhibit.material, {300, left, bottom}, {0, -80, 0}, {0, 0, 55}, 4);
        panel.lightmap = exhibit.lightMapped ? light : -1;
        map.world.Add(std::move(panel));
    }
    map.gridLight = [](Vec3) { return dgridpoint_t{{30, 25, 20}, {60, 55, 50}, {40, 90}}; };
    return map;
}

refdef_t Viewer() {
    refdef_t view{};
    view.width = RendererHost::WIDTH;
    view.height = RendererHost::HEIGHT;
    view.fovX = 90;
    view.fovY = 2 * glm::degrees(std::atan(std::tan(glm::radians(45.0f)) * view.height / view.width));
    view.viewOrigin = {60, 0, 128};
    view.viewAxis = AnglesToAxis({0, 0, 0});
    view.gradingWeights = {1, 0, 0, 0};
    return view;
}

/// The gallery drawn under the given settings, on the frame after the one that the culling first saw.
Testing::Picture DrawGallery(RendererHost& host, const RendererHost::Settings& settings, bool newWindow = false) {
    // Light mapping with normal, deluxe and specular maps; the screen stage's program comes with bloom.
    RendererHost::Settings all = {{"r_bloom", "1"},
                                  {"r_normalMapping", "1"},
                                  {"r_deluxeMapping", "1"},
                                  {"r_specularMapping", "1"},
                                  {"r_physicalMapping", "0"}};
    all.insert(settings.begin(), settings.end());
    host.Restart(all, newWindow);
    host.Log().Clear();
    EXPECT_EQ(Testing::DropMessage([&] { host.re.LoadWorldMap("maps/gallery.bsp"); }), "");
    Testing::Picture picture;
    for (int frame = 0; frame < 3; frame++)
        picture = host.DrawFrame([&] { host.re.RenderScene(Viewer()); });
    return picture;
}

int DifferentPixels(const Testing::Picture& a, const Testing::Picture& b) {
    int different = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        different += !Testing::IsNear(a.pixels[i], b.pixels[i], 8);
    return different;
}

TEST(StageKindsPicture, EveryKindOfStageLooksAsTheOrdinaryPathDrawsIt) {
    for (bool deluxe : {false, true}) {
        SCOPED_TRACE(deluxe ? "with deluxe maps" : "without deluxe maps");
        RendererHost host(
            {.settings = {{"r_realtimeLightingRenderer", "0"}}, .environment = Testing::BindlessDriver()});
        host.files.MountBuilt("map-yard");
        host.files.Mount({{"maps/gallery.bsp", Gallery(deluxe).Write()}, {"scripts/gallery.shader", MATERIALS}});

        const Testing::Picture ordinary = DrawGallery(host, {{"r_materialSystem", "0"}});
        ASSERT_FALSE(glConfig2.bindlessTexturesInUse);

        const Testing::Picture bindless =
            DrawGallery(host, {{"r_materialSystem", "0"}, {"r_preferBindlessTextures", "1"}});
        ASSERT_TRUE(glConfig2.bindlessTexturesInUse);
        ASSERT_FALSE(glConfig2.materialSystemInUse);
        EXPECT_LE(DifferentPixels(bindless, ordinary), 16) << "bindless textures alone";

        for (const char* occlusion : {"0", "1"}) {
            const Testing::Picture gpuDriven =
                DrawGallery(host, {{"r_materialSystem", "1"}, {"r_gpuOcclusionCulling", occlusion}});
            ASSERT_TRUE(host.Log().Contains("Generated ")) << host.Log().Text();
            ASSERT_TRUE(materialSystem.DrawsWorld());
            // A few pixels on the edges of triangles may be rasterized either way.
            EXPECT_LE(DifferentPixels(gpuDriven, ordinary), 16) << "occlusion culling " << occlusion;
        }
    }
}

TEST(StageKindsPicture, WithoutBindlessTexturesTheOrdinaryPathDrawsTheWorld) {
    RendererHost host({.settings = {{"r_realtimeLightingRenderer", "0"}}, .environment = Testing::BindlessDriver()});
    host.files.MountBuilt("map-yard");
    host.files.Mount({{"maps/gallery.bsp", Gallery(false).Write()}, {"scripts/gallery.shader", MATERIALS}});
    const Testing::Picture ordinary = DrawGallery(host, {{"r_materialSystem", "0"}});

    const Testing::Picture fallback =
        DrawGallery(host, {{"r_materialSystem", "1"}, {"r_arb_bindless_texture", "0"}}, true);
    EXPECT_FALSE(glConfig2.bindlessTexturesInUse);
    EXPECT_FALSE(glConfig2.materialSystemInUse);
    EXPECT_FALSE(host.Log().Contains("Generated ")) << host.Log().Text();
    EXPECT_EQ(DifferentPixels(fallback, ordinary), 0);
}

} // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindless_driver.h"
#include "common/text.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"

namespace {

using Testing::RendererHost;

// A panel for each kind of stage, on the textures of the yard's pak.
const char* const MATERIALS = R"(
gallery/wall
{
{
map textures/yard/plaster
}
}
gallery/generic
{
{
map textures/yard/terracotta
rgbGen const ( 0.9 0.6 0.3 )
}
}
gallery/lit
{
{
diffuseMap textures/yard/ashlar
normalMap textures/yard/ashlar_n
}
}
gallery/offset
{
polygonOffset
{
map textures/yard/mosaic
}
}
gallery/twosided
{
cull none
{
map textures/yard/wood
}
}
gallery/leaves
{
cull none
{
diffuseMap textures/yard/leaves
alphaFunc GE128
}
}
gallery/banner
{
cull none
deformVertexes wave 48 sin 0 1.5 0 0.4
{
diffuseMap textures/yard/banner
alphaFunc GE128
}
}
gallery/water
{
surfaceparm trans
surfaceparm nolightmap
sort underwater
{
stage liquidMap
map textures/yard/water_n
maskDepth
blendFunc blend
alphaGen const 0.7
rgbGen const ( 0.12 0.3 0.34 )
fogDensity 0.03
fresnelScale 0.3
}
}
gallery/flame
{
surfaceparm nolightmap
surfaceparm trans
cull none
{
map textures/yard/flame
blendFunc add
}
}
gallery/screen
{
surfaceparm nolightmap
{
stage screenMap
map textures/yard/window
}
}
gallery/haze
{
surfaceparm nolightmap
surfaceparm trans
sort nearest
{
stage heatHazeMap
map textures/yard/water_n
deformMagnitude 3
}
}
gallery/stillHaze
{
surfaceparm nolightmap
surfaceparm trans
{
stage heatHazeMap
map textures/yard/water_n
deformMagnitude 0
}
}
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

struct GalleryOptions {
    bool deluxe = false;
    /// The haze that hangs before the top left exhibit, none if empty.
    const char* haze = "gallery/haze";
};

/// A lit room whose east wall holds the exhibits, before a viewer in the west. With deluxe mapping each light map is
/// followed by its map of directions.
Content::MapBuilder Gallery(const GalleryOptions& options) {
    const bool deluxe = options.deluxe;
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
    if (*options.haze) {
        Content::MapSurface haze = Content::Panel(options.haze, {280, 200, 150}, {0, -60, 0}, {0, 0, 60}, 4);
        haze.lightmap = -1;
        map.world.Add(std::move(haze));
    }
    map.gridLight = [](Vec3) { return dgridpoint_t{{30, 25, 20}, {60, 55, 50}, {40, 90}}; };
    return map;
}

refdef_t Viewer() {
    return Testing::WindowView({60, 0, 128}, AnglesToAxis({0, 0, 0}));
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
    EXPECT_FALSE(host.Log().Contains("unknown")) << host.Log().Text();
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

/// A host on the bindless driver with the gallery's map and materials.
struct GalleryHost : RendererHost {
    explicit GalleryHost(const GalleryOptions& options, const char* liquidMapping = "0")
        : RendererHost({.settings = {{"r_realtimeLightingRenderer", "0"}, {"r_liquidMapping", liquidMapping}},
                        .environment = Testing::BindlessDriver()}) {
        files.MountBuilt("map-yard");
        files.Mount({{"maps/gallery.bsp", Gallery(options).Write()}, {"scripts/gallery.shader", MATERIALS}});
    }
};

TEST(StageKindsPicture, EveryKindOfStageLooksAsTheOrdinaryPathDrawsIt) {
    for (bool deluxe : {false, true}) {
        SCOPED_TRACE(deluxe ? "with deluxe maps" : "without deluxe maps");
        GalleryHost host({.deluxe = deluxe});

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
    GalleryHost host({});
    const Testing::Picture ordinary = DrawGallery(host, {{"r_materialSystem", "0"}});

    const Testing::Picture fallback =
        DrawGallery(host, {{"r_materialSystem", "1"}, {"r_arb_bindless_texture", "0"}}, true);
    EXPECT_FALSE(glConfig2.bindlessTexturesInUse);
    EXPECT_FALSE(glConfig2.materialSystemInUse);
    EXPECT_FALSE(host.Log().Contains("Generated ")) << host.Log().Text();
    EXPECT_EQ(DifferentPixels(fallback, ordinary), 0);
}

// A haze that shifts nothing copies the picture behind it back unchanged, on either path.
TEST(StageKindsPicture, HazeWithoutDistortionLeavesThePictureAsItWas) {
    GalleryHost bare({.haze = ""});
    const Testing::Picture unhazed = DrawGallery(bare, {{"r_materialSystem", "0"}});
    GalleryHost host({.haze = "gallery/stillHaze"});
    for (const char* gpuDriven : {"0", "1"}) {
        SCOPED_TRACE(Str::Format("material system %s", gpuDriven));
        const Testing::Picture hazed = DrawGallery(host, {{"r_materialSystem", gpuDriven}});
        ASSERT_EQ(materialSystem.DrawsWorld(), *gpuDriven == '1');
        EXPECT_LE(DifferentPixels(hazed, unhazed), 16);
    }
}

// A liquid fogs what lies behind it with its stage colour and reflects the portal picture, black here since no portal
// view is drawn. Each start of the renderer makes that picture anew, on memory that the driver may have given to the
// textures of the start before: unless it is cleared when made, the water shows their texels in streaks.
TEST(StageKindsPicture, LiquidMappingFogsWithTheStageColour) {
    GalleryHost host({}, "1");
    const Testing::Picture ordinary = DrawGallery(host, {{"r_materialSystem", "0"}});
    for (const char* occlusion : {"0", "1"}) {
        const Testing::Picture gpuDriven =
            DrawGallery(host, {{"r_materialSystem", "1"}, {"r_gpuOcclusionCulling", occlusion}});
        ASSERT_TRUE(materialSystem.DrawsWorld());
        EXPECT_LE(DifferentPixels(gpuDriven, ordinary), 16) << "occlusion culling " << occlusion;
    }
}

// Before any map, a liquid has no light grid to read; bound or bindless, it reads none.
TEST(StageKindsPicture, LiquidWithoutAWorldReadsNoLight) {
    GalleryHost host({}, "1");
    refdef_t view = Viewer();
    view.rdflags = REFDEF_NOWORLD;
    auto draw = [&](const char* bindless) {
        host.Restart({{"r_liquidMapping", "1"}, {"r_preferBindlessTextures", bindless}});
        EXPECT_EQ(glConfig2.bindlessTexturesInUse, *bindless == '1');
        Testing::Picture picture;
        for (int frame = 0; frame < 2; frame++) {
            picture = host.DrawFrame([&] {
                refEntity_t sprite{};
                sprite.reType = RT_SPRITE;
                sprite.origin = sprite.oldorigin = {160, 0, 128};
                sprite.axis = AnglesToAxis({0, 0, 0});
                sprite.radius = 40;
                sprite.customShader = host.re.RegisterShader("gallery/water", 0);
                sprite.shaderRGBA = {255, 255, 255, 255};
                host.re.AddRefEntityToScene(sprite);
                host.re.RenderScene(view);
            });
        }
        return picture;
    };
    const Testing::Picture bound = draw("0");
    const Testing::Picture bindless = draw("1");
    // Fogged by the far depth behind it, the water takes its own colour.
    const Testing::Rgb middle = bound.At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2);
    EXPECT_TRUE(middle.blue > 50 && middle.red < middle.green && middle.green < middle.blue) << middle;
    EXPECT_LE(DifferentPixels(bindless, bound), 16);
}

} // namespace

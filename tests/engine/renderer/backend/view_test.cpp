#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <numeric>

#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"
#include "support/images/image_files.h"
#include "support/renderer/renderer_host.h"

namespace {

using Content::MapBuilder;
using Testing::IsNear;
using Testing::Picture;
using Testing::RendererHost;
using Testing::Rgb;

refdef_t ViewFrom(Vec3 origin, Vec3 angles, float fovX = 90) {
    refdef_t view{};
    view.width = RendererHost::WIDTH;
    view.height = RendererHost::HEIGHT;
    view.fovX = fovX;
    view.fovY = 2 * glm::degrees(std::atan(std::tan(glm::radians(fovX) / 2) * view.height / view.width));
    view.viewOrigin = origin;
    view.viewAxis = AnglesToAxis(angles);
    view.gradingWeights = {1, 0, 0, 0};
    return view;
}

/// A world on the real renderer, drawn one frame at a time.
class WorldView : public ::testing::Test {
protected:
    void LoadYard() {
        host_.files.MountBuilt("map-yard");
        host_.Restart(); // For the pak's materials.
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap("maps/yard.bsp"); }), "");
    }

    /// Of two paks with one file the first wins, so each load has names of its own.
    /// `beside` names files that lie in the map's own folder.
    void Load(const MapBuilder& map, const std::string& materials, const std::vector<Testing::PakFile>& beside = {},
              const RendererHost::Settings& settings = {}) {
        const std::string folder = "maps/room" + std::to_string(loads_);
        const std::string name = folder + ".bsp";
        std::vector<Testing::PakFile> files = {{name, map.Write()},
                                               {"scripts/room" + std::to_string(loads_++) + ".shader", materials}};
        for (const auto& [file, bytes] : beside)
            files.push_back({folder + "/" + file, bytes});
        host_.files.Mount(files);
        host_.Restart(settings);
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap(name); }), "");
    }

    Picture Draw(const refdef_t& view) {
        return host_.DrawFrame([&] { host_.re.RenderScene(view); });
    }

    /// Keeps a picture where WORLD_VIEW_PICTURES names a folder, to be looked at.
    static void Keep(const Picture& picture, const std::string& name) {
        if (const char* folder = std::getenv("WORLD_VIEW_PICTURES"))
            picture.Save(std::string(folder) + "/" + name + ".png");
    }

    RendererHost host_;
    int loads_ = 0;
};

/// A white room whose walls have a lightmap of one colour.
MapBuilder LitRoom(int overbrightBits) {
    MapBuilder map;
    map.world.AddHollowBox("textures/room/wall", {{-256, -256, 0}, {256, 256, 256}});
    const int lightmap = map.AddLightmap(100, 50, 25);
    for (Content::MapSurface& surface : map.world.surfaces)
        surface.lightmap = lightmap;
    map.worldspawn.push_back({"mapOverBrightBits", std::to_string(overbrightBits)});
    return map;
}

/// A lightmap of 128 x 128 pixels of one colour, as raw floats behind the header of a radiance file.
Bytes HdrLightmap(Vec3 color) {
    Bytes file = ToBytes(AsBytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 128 +X 128\n"));
    for (int pixel = 0; pixel < 128 * 128; pixel++) {
        for (float value : {color.x, color.y, color.z}) {
            const auto bytes = std::bit_cast<std::array<std::byte, sizeof(float)>>(value);
            file.insert(file.end(), bytes.begin(), bytes.end());
        }
    }
    return file;
}

// The map's own lump, a file beside the map, and a radiance file: each holds (100, 50, 25).
TEST_F(WorldView, LightmapsGiveTheirColourTimesTheLightFactor) {
    const std::vector<std::vector<Testing::PakFile>> kinds = {
        {},
        {{"lm_0000.tga", Testing::MakeTga(128, 128, Rgba{100, 50, 25, 255})}},
        {{"lm_0000.hdr", HdrLightmap({100, 50, 25})}},
    };
    for (size_t kind = 0; kind < kinds.size(); kind++) {
        for (auto [bits, expected] : {std::pair{0, Rgb{100, 50, 25}}, {1, Rgb{200, 100, 50}}}) {
            MapBuilder map = LitRoom(bits);
            // Files are read only for a map that holds no lightmap.
            if (!kinds[kind].empty())
                map.lightmaps.clear();
            if (kind == 2)
                map.worldspawn.push_back({"hdrRGBE", "1"});
            Load(map, "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n", kinds[kind]);
            const Picture picture = Draw(ViewFrom({0, 0, 128}, {0, 0, 0}));
            EXPECT_TRUE(IsNear(picture.At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2), expected, 3))
                << "kind " << kind << ", bits " << bits;
        }
    }
}

// A lightmap number that the map lacks leaves the light to the vertex colours.
TEST_F(WorldView, AMissingLightmapMeansVertexLight) {
    MapBuilder map = LitRoom(0);
    for (Content::MapSurface& surface : map.world.surfaces) {
        surface.lightmap = 7;
        for (drawVert_t& vertex : surface.vertices)
            vertex.color = {60, 120, 180, 255};
    }
    Load(map, "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n");
    const Picture picture = Draw(ViewFrom({0, 0, 128}, {0, 0, 0}));
    EXPECT_TRUE(IsNear(picture.At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2), {60, 120, 180}, 3));
}

// The grid is green in the west half of the room and blue in the east: each wall takes the light before it.
TEST_F(WorldView, GridLightComesFromItsPlaceInTheGrid) {
    MapBuilder map = LitRoom(0);
    map.gridLight = [](Vec3 point) {
        return point.x < 0 ? dgridpoint_t{{0, 160, 0}, {0, 0, 0}, {0, 0}}
                           : dgridpoint_t{{0, 0, 160}, {0, 0, 0}, {0, 0}};
    };
    Load(map, "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n", {}, {{"r_lightMode", "2"}});
    const Rgb east = Draw(ViewFrom({0, 0, 128}, {0, 0, 0})).At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2);
    const Rgb west = Draw(ViewFrom({0, 0, 128}, {0, 180, 0})).At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2);
    EXPECT_GT(east.blue, east.green + 40) << east;
    EXPECT_GT(west.green, west.blue + 40) << west;
}

// Three clusters in a row: the first sees the second, and not the third, whose far wall so goes undrawn.
TEST_F(WorldView, WhatThePvsHidesReturnsWithNovis) {
    MapBuilder map = LitRoom(0);
    map.rooms = {
        {{{-256, -256, 0}, {-86, 256, 256}}}, {{{-86, -256, 0}, {86, 256, 256}}}, {{{86, -256, 0}, {256, 256, 256}}}};
    map.sees = [](int from, int to) { return from == to || from == 1 || (from == 0 && to == 1); };
    const std::string materials = "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n";
    const refdef_t view = ViewFrom({-200, 0, 128}, {0, 0, 0}, 30);
    const int x = RendererHost::WIDTH / 2, y = RendererHost::HEIGHT / 2;
    for (auto [novis, expected] : {std::pair{"0", Rgb{0, 0, 0}}, {"1", Rgb{100, 50, 25}}}) {
        Load(map, materials, {}, {{"r_novis", novis}, {"r_clear", "1"}});
        EXPECT_TRUE(IsNear(Draw(view).At(x, y), expected, 3)) << "r_novis " << novis;
    }
}

/// A wall ahead of the eye, lit through a deluxe map from one side, with a normal map of stripes that lean left and
/// right in turn.
MapBuilder StripedWall(Vec3 towardsLight) {
    MapBuilder map = LitRoom(0);
    map.worldspawn.push_back({"deluxeMapping", "1"});
    const Vec3 encoded = glm::normalize(towardsLight) * 127.0f + 128.0f;
    map.AddLightmap(static_cast<uint8_t>(encoded.x), static_cast<uint8_t>(encoded.y), static_cast<uint8_t>(encoded.z));
    return map;
}

/// The correlation of two rows of brightness.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    const double ma = mean(a), mb = mean(b);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); i++) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// A door that the scene shuts hides what lies behind it, in sight of the PVS or not.
TEST_F(WorldView, AClosedAreaIsNotDrawnAndReturnsWithNovis) {
    MapBuilder map = LitRoom(0);
    map.rooms = {{{{-256, -256, 0}, {86, 256, 256}}, 0}, {{{86, -256, 0}, {256, 256, 256}}, 1}};
    const std::string materials = "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n";
    refdef_t view = ViewFrom({-200, 0, 128}, {0, 0, 0}, 30);
    view.areaMask[0] = 1 << 1;
    const int x = RendererHost::WIDTH / 2, y = RendererHost::HEIGHT / 2;
    for (auto [novis, expected] : {std::pair{"0", Rgb{0, 0, 0}}, {"1", Rgb{100, 50, 25}}}) {
        Load(map, materials, {}, {{"r_novis", novis}, {"r_clear", "1"}});
        EXPECT_TRUE(IsNear(Draw(view).At(x, y), expected, 3)) << "r_novis " << novis;
    }
}

// A scene without pixels takes the area mask as every scene of the world does, and marks no leaves: the next scene,
// which does, must still see the change.
TEST_F(WorldView, AnAreaOpenedByASceneWithoutPixelsIsDrawnByTheNext) {
    MapBuilder map = LitRoom(0);
    map.rooms = {{{{-256, -256, 0}, {86, 256, 256}}, 0}, {{{86, -256, 0}, {256, 256, 256}}, 1}};
    Load(map, "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n", {}, {{"r_clear", "1"}});
    const refdef_t open = ViewFrom({-200, 0, 128}, {0, 0, 0}, 30);
    refdef_t closed = open, empty = open;
    closed.areaMask[0] = 1 << 1;
    empty.width = 0;
    const int x = RendererHost::WIDTH / 2, y = RendererHost::HEIGHT / 2;
    ASSERT_TRUE(IsNear(Draw(closed).At(x, y), {0, 0, 0}, 3));

    const Picture picture = host_.DrawFrame([&] {
        host_.re.RenderScene(empty);
        EXPECT_EQ(tr.refdef.areaMask, open.areaMask);
        EXPECT_TRUE(tr.refdef.areaMaskModified);
        host_.re.RenderScene(open);
    });
    EXPECT_TRUE(IsNear(picture.At(x, y), {100, 50, 25}, 3)) << picture.At(x, y);
}

TEST_F(WorldView, ANormalMapLitFromTheLeftAndFromTheRightSwapsSides) {
    std::vector<Rgba> stripes;
    for (int i = 0; i < 64 * 64; i++)
        stripes.push_back(i % 64 < 32 ? Rgba{38, 128, 218, 255} : Rgba{218, 128, 218, 255});
    host_.files.Mount({{"stripes.tga", Testing::MakeTga(64, 64, stripes)}});
    const std::string materials = "textures/room/wall\n{\ndiffuseMap $whiteimage\nnormalMap stripes\n}\n";

    std::vector<std::vector<double>> rows;
    for (Vec3 towardsLight : {Vec3(-0.6f, 0.8f, 0), Vec3(-0.6f, -0.8f, 0)}) {
        Load(StripedWall(towardsLight), materials);
        const Picture picture = Draw(ViewFrom({0, 0, 128}, {0, 0, 0}, 60));
        std::vector<double>& row = rows.emplace_back();
        for (int x = 0; x < picture.width; x++) {
            const Rgb pixel = picture.At(x, picture.height / 2);
            row.push_back(pixel.red + pixel.green + pixel.blue);
        }
    }
    EXPECT_LT(Correlation(rows[0], rows[1]), -0.5);
}

refEntity_t EntityAt(refEntityType_t type, Vec3 origin) {
    refEntity_t entity{};
    entity.reType = type;
    entity.origin = entity.oldorigin = origin;
    entity.axis = Axis(1);
    entity.shaderRGBA = {255, 255, 255, 255};
    entity.skeleton.scale = 1;
    return entity;
}

// A brush model, which the map holds apart, and a sprite: each stands between the eye and the wall.
TEST_F(WorldView, BrushModelsAndSpritesDrawWhereTheirEntitiesAre) {
    MapBuilder map = LitRoom(0);
    map.models.emplace_back().AddBox("textures/room/wall", {{-20, -20, -20}, {20, 20, 20}});
    Load(map,
         "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n"
         "sprite\n{\n{\nmap $whiteimage\nrgbGen vertex\n}\n}\n");
    const refdef_t view = ViewFrom({0, 0, 128}, {0, 0, 0});
    const int x = RendererHost::WIDTH / 2, y = RendererHost::HEIGHT / 2;
    EXPECT_TRUE(IsNear(Draw(view).At(x, y), {100, 50, 25}, 3));

    refEntity_t door = EntityAt(RT_MODEL, {150, 0, 128});
    door.hModel = host_.re.RegisterModel("*1");
    refEntity_t sprite = EntityAt(RT_SPRITE, {150, 0, 128});
    sprite.customShader = host_.re.RegisterShader("sprite", 0);
    sprite.radius = 16;
    sprite.shaderRGBA = {0, 0, 255, 255};
    for (const auto& [entity, expected] : {std::pair{door, Rgb{255, 255, 255}}, {sprite, Rgb{0, 0, 255}}}) {
        const Picture picture = host_.DrawFrame([&] {
            host_.re.AddRefEntityToScene(entity);
            host_.re.RenderScene(view);
        });
        EXPECT_TRUE(IsNear(picture.At(x, y), expected, 3)) << entity.reType;
    }
}

/// Waits out the queries, which are read only once they are done.
float MeasureVisibility(RendererHost& host, const refdef_t& view, Vec3 point) {
    const int test = host.re.RegisterVisTest();
    float result = -1;
    for (int frame = 0; frame < 20 && result < 0; frame++) {
        host.DrawFrame([&] {
            host.re.AddVisTestToScene(test, point, 0, 4);
            host.re.RenderScene(view);
        });
        if (frame > 0 && host.re.CheckVisibility(test) != 0.5f)
            result = host.re.CheckVisibility(test);
    }
    host.re.UnregisterVisTest(test);
    return result;
}

TEST_F(WorldView, AVisibilityTestSeesThroughTheOpenAndNotThroughAWall) {
    Load(LitRoom(0), "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n");
    const refdef_t view = ViewFrom({0, 0, 128}, {0, 0, 0});
    EXPECT_EQ(MeasureVisibility(host_, view, {200, 0, 128}), 1);
    EXPECT_EQ(MeasureVisibility(host_, view, {300, 0, 128}), 0);
}

// Its clouds lie at a height above the eye, wherever the eye is.
TEST_F(WorldView, TheSkyTurnsWithTheViewButDoesNotMove) {
    LoadYard();
    const Vec3 up(-90, 0, 0);
    const Picture here = Draw(ViewFrom({0, 0, 64}, up));
    const Picture there = Draw(ViewFrom({200, -150, 200}, up));
    const Picture turned = Draw(ViewFrom({0, 0, 64}, {-90, 90, 0}));
    const int x = RendererHost::WIDTH / 2, y = RendererHost::HEIGHT / 2;
    EXPECT_EQ(here.At(x, y), there.At(x, y));
    EXPECT_EQ(here.At(x / 2, y / 2), there.At(x / 2, y / 2));
    EXPECT_NE(here, turned);
}

TEST_F(WorldView, FogThickensWithDepth) {
    MapBuilder map = LitRoom(0);
    map.fogs.push_back({"textures/room/fog", Bounds{{-256, -256, 0}, {256, 256, 256}}, -1});
    Load(map,
         "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n"
         "textures/room/fog\n{\nsurfaceparm fog\nfogParms ( 1 0 0 ) 1024\n}\n");
    // Looking down the room: the floor near the eye, then further along.
    const Picture picture = Draw(ViewFrom({-240, 0, 128}, {20, 0, 0}));
    const Rgb near = picture.At(RendererHost::WIDTH / 2, RendererHost::HEIGHT - 2);
    const Rgb far = picture.At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2);
    Keep(picture, "fog");
    // The fog is red over a grey room: the further, the less green.
    EXPECT_GT(near.green, far.green + 10) << near << " " << far;
    EXPECT_GE(far.red, near.red - 2) << near << " " << far;
}

TEST_F(WorldView, TheYardIsDrawn) {
    LoadYard();
    const Picture picture = Draw(ViewFrom({0, 0, 64}, {0, 45, 0}));
    Keep(picture, "yard");
    EXPECT_LT(picture.Count({0, 0, 0}, 4), picture.width * picture.height / 10);
}

} // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"

namespace {

using Content::MapBuilder;
using Testing::Picture;
using Testing::RendererHost;
using Testing::Rgb;

constexpr int W = RendererHost::WIDTH, H = RendererHost::HEIGHT;

/// Straight down from 128 units over the floor: screen up is +x, screen left is +y, and 96 units of the floor span
/// half the picture's height.
refdef_t LookingDown() {
    refdef_t view{};
    view.width = W;
    view.height = H;
    view.fovX = 90;
    view.fovY = 2 * glm::degrees(std::atan(std::tan(glm::radians(90.0f) / 2) * H / W));
    view.viewOrigin = {0, 0, 128};
    view.viewAxis = AnglesToAxis({90, 0, 0});
    view.gradingWeights = {1, 0, 0, 0};
    return view;
}

/// Where a point of the floor lands in the picture of LookingDown.
std::pair<int, int> OnFloor(float x, float y) {
    return {static_cast<int>(W / 2 - y / 128 * W / 2), static_cast<int>(H / 2 - x / 96 * H / 2)};
}

Rgb At(const Picture& picture, float x, float y) {
    const auto [px, py] = OnFloor(x, y);
    return picture.At(px, py);
}

/// A white room, dimly lit by its lightmap.
MapBuilder DimRoom() {
    MapBuilder map;
    map.world.AddHollowBox("textures/room/wall", {{-256, -256, 0}, {256, 256, 256}});
    const int lightmap = map.AddLightmap(16, 16, 16);
    for (Content::MapSurface& surface : map.world.surfaces)
        surface.lightmap = lightmap;
    map.worldspawn.push_back({"mapOverBrightBits", "0"});
    return map;
}

/// The real renderer over a room, where a scene can be drawn again with what the front end would have handed over.
class Lights : public ::testing::Test {
public:
    void Load(const RendererHost::Settings& settings) {
        host_.files.Mount({{"maps/room.bsp", DimRoom().Write()},
                           {"scripts/room.shader", "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n"}});
        host_.Restart(settings);
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap("maps/room.bsp"); }), "");
    }

    /// Renders the scene, then queues it once more as `change` leaves it.
    Picture Draw(const std::function<void(trRefdef_t&, viewParms_t&)>& change) {
        return host_.DrawFrame([&] {
            host_.re.RenderScene(LookingDown());
            trRefdef_t scene = tr.refdef;
            viewParms_t view = tr.viewParms;
            change(scene, view);
            CommandList& commands = R_CommandList();
            commands.Add(ClearBufferCommand{{scene, view}});
            commands.Add(SetupLightsCommand{scene});
            commands.Add(DrawViewCommand{{scene, view}, true});
            commands.Add(DrawViewCommand{{scene, view}, false});
            commands.Add(RenderPostProcessCommand{{scene, view}});
        });
    }

    static void Keep(const Picture& picture, const std::string& name) {
        if (const char* folder = std::getenv("LIGHTS_PICTURES"))
            picture.Save(std::string(folder) + "/" + name + ".png");
    }

    RendererHost host_;
};

/// Three coloured tiled lights over the floor.
Picture DrawTiledLights(Lights& test, const refexport_t& re) {
    return test.Draw([&](trRefdef_t& scene, viewParms_t&) {
        for (auto [origin, color] : {std::pair{Vec3(64, 0, 16), Vec3(1, 0, 0)},
                                     {Vec3(0, 80, 16), Vec3(0, 1, 0)},
                                     {Vec3(-64, -96, 16), Vec3(0, 0, 1)}})
            re.AddDynamicLightToSceneVX(origin, 24, 4, color, 0, 0);
        scene.lights = R_FrameData().lights.subspan(r_firstSceneLight, r_numLights - r_firstSceneLight);
        scene.numShaderLights = static_cast<int>(scene.lights.size());
    });
}

// Each light brightens the floor under it in its own colour; the floor between them keeps the lightmap's.
TEST_F(Lights, TiledLightsLightOnlyTheirOwnSpots) {
    Load({{"r_realtimeLightingRenderer", "1"}});
    const Picture picture = DrawTiledLights(*this, host_.re);
    Keep(picture, "tiled");
    const Rgb red = At(picture, 64, 0), green = At(picture, 0, 80), blue = At(picture, -64, -96);
    EXPECT_GT(red.red, red.green + 60) << red;
    EXPECT_GT(green.green, green.red + 60) << green;
    EXPECT_GT(blue.blue, blue.green + 60) << blue;
    const Rgb unlit = At(picture, 90, 120);
    EXPECT_TRUE(Testing::IsNear(At(picture, 0, 0), unlit)) << At(picture, 0, 0) << " against " << unlit;
}

// The tiles that list a light are painted grey by their count; a tile far from all lights lists none.
TEST_F(Lights, ShownLightTilesListOnlyNearLights) {
    Load({{"r_realtimeLightingRenderer", "1"}, {"r_showLightTiles", "1"}});
    const Picture picture = DrawTiledLights(*this, host_.re);
    Keep(picture, "tiles");
    for (const Rgb near : {At(picture, 64, 0), At(picture, 0, 80), At(picture, -64, -96)}) {
        EXPECT_EQ(near.red, near.green) << near;
        EXPECT_EQ(near.green, near.blue) << near;
        EXPECT_TRUE(Testing::IsNear(near, {85, 85, 85}, 3)) << near; // One light of three.
    }
    const Rgb unlit = At(picture, 90, 120);
    EXPECT_TRUE(Testing::IsNear(At(picture, -90, 120), unlit)) << At(picture, -90, 120) << " against " << unlit;
}

} // namespace

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/renderer/world/tr_world.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"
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
    void Load(const MapBuilder& map, const std::string& materials) {
        const std::string name = "maps/room" + std::to_string(loads_) + ".bsp";
        host_.files.Mount({{name, map.Write()}, {"scripts/room" + std::to_string(loads_++) + ".shader", materials}});
        host_.Restart();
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

TEST_F(WorldView, LightmapsGiveTheirColourTimesTheLightFactor) {
    for (auto [bits, expected] : {std::pair{0, Rgb{100, 50, 25}}, {1, Rgb{200, 100, 50}}}) {
        Load(LitRoom(bits), "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n");
        const Picture picture = Draw(ViewFrom({0, 0, 128}, {0, 0, 0}));
        EXPECT_TRUE(IsNear(picture.At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2), expected, 3)) << bits;
    }
}

TEST_F(WorldView, TheYardIsDrawn) {
    LoadYard();
    const Picture picture = Draw(ViewFrom({0, 0, 64}, {0, 45, 0}));
    Keep(picture, "yard");
    EXPECT_LT(picture.Count({0, 0, 0}, 4), picture.width * picture.height / 10);
}

} // namespace

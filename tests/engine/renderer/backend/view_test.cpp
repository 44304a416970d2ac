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

    void Load(const MapBuilder& map, const std::string& materials) {
        host_.files.Mount({{"maps/room.bsp", map.Write()}, {"scripts/room.shader", materials}});
        host_.Restart();
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap("maps/room.bsp"); }), "");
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
};

TEST_F(WorldView, TheYardIsDrawn) {
    LoadYard();
    const Picture picture = Draw(ViewFrom({0, 0, 64}, {0, 45, 0}));
    Keep(picture, "yard");
    EXPECT_LT(picture.Count({0, 0, 0}, 4), picture.width * picture.height / 10);
}

} // namespace

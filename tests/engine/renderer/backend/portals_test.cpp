#include <gtest/gtest.h>

#include <type_traits>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/capture.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/gl/framebuffer.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/scene/command_list.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"

namespace {

using Content::MapBuilder;
using Content::Panel;
using Testing::IsNear;
using Testing::Picture;
using Testing::RendererHost;
using Testing::Rgb;

constexpr Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, GREY{128, 128, 128}, OCHRE{128, 128, 0};

// Each wall has one colour; a mirror shows what lies before it unchanged, and a camera portal fades from what its
// camera sees near the viewer to ochre at its range of 256.
const char* const MATERIALS = R"(
textures/room/grey { { map $whiteimage
rgbGen const ( 0.5 0.5 0.5 ) } }
textures/room/red { { map $whiteimage
rgbGen const ( 1 0 0 ) } }
textures/room/green { { map $whiteimage
rgbGen const ( 0 1 0 ) } }
textures/room/blue { { map $whiteimage
rgbGen const ( 0 0 1 ) } }
textures/room/mirror { mirror { map $whiteimage
blendFunc GL_DST_COLOR GL_ZERO } }
textures/room/window { portal 256 { map $whiteimage
rgbGen const ( 0.5 0.5 0 )
alphaGen portal 256
blendFunc blend } }
textures/room/wide { portal 1024 { map $whiteimage
blendFunc GL_DST_COLOR GL_ZERO } }
textures/room/tinted { mirror { map $whiteimage
rgbGen const ( 0.25 0 0 )
blendFunc add } }
)";

/// A grey room 768 long from west to east, whose west wall is red. The light factor brightens the whole picture, and
/// every stage is drawn darker by as much.
MapBuilder Room(int overbrightBits = 0) {
    MapBuilder map;
    map.world.AddHollowBox("textures/room/grey", {{-256, -256, 0}, {512, 256, 256}});
    map.world.surfaces[0].material = "textures/room/red";
    map.worldspawn.push_back({"mapOverBrightBits", std::to_string(overbrightBits)});
    return map;
}

/// A panel 128 wide and high in the plane x = `x`, centred on (x, 0, 96), that faces west or east.
Content::MapSurface PanelAt(const char* material, float x, bool facesWest) {
    const float side = facesWest ? -64 : 64;
    return Panel(material, {x, -side, 32}, {0, 2 * side, 0}, {0, 0, 128});
}

refdef_t ViewFrom(Vec3 origin, float yaw) {
    return Testing::WindowView(origin, AnglesToAxis({0, yaw, 0}));
}

refEntity_t Marker(Vec3 origin, Vec3 camera) {
    refEntity_t marker{};
    marker.reType = RT_PORTALSURFACE;
    marker.origin = origin;
    marker.oldorigin = camera;
    marker.axis = Axis(1);
    return marker;
}

/// What the front end queued for one scene.
struct QueuedViews {
    std::vector<viewParms_t> views; ///< Those of the colour passes, in order.
    int prepared = 0;
    int finalised = 0;
    bool closedBackToBack = false; ///< A portal command pair with nothing between them.
};

class Portals : public ::testing::Test {
protected:
    /// Of two paks with one file the first wins, so each load has a name of its own.
    void Load(const MapBuilder& map, const RendererHost::Settings& settings = {}, bool destroyWindow = false) {
        const std::string name = "maps/portals" + std::to_string(loads_++) + ".bsp";
        host_.files.Mount({{name, map.Write()}, {"scripts/portals.shader", MATERIALS}});
        host_.Restart(settings, destroyWindow);
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap(name); }), "");
    }

    /// Draws a scene of the markers, and keeps what it queued.
    Picture Draw(const refdef_t& view, const std::vector<refEntity_t>& markers) {
        return host_.DrawFrame([&] {
            host_.re.ClearScene();
            for (const refEntity_t& marker : markers)
                host_.re.AddRefEntityToScene(marker);
            host_.re.RenderScene(view);
            queued_ = Inspect(R_CommandList());
        });
    }

    static QueuedViews Inspect(const CommandList& list) {
        QueuedViews queued;
        bool lastPrepared = false;
        list.ForEach([&](const auto& command) {
            using Command = std::decay_t<decltype(command)>;
            if constexpr (std::is_same_v<Command, DrawViewCommand>) {
                if (!command.depthPass)
                    queued.views.push_back(command.viewParms);
            } else if constexpr (std::is_same_v<Command, PreparePortalCommand>) {
                queued.prepared++;
            } else if constexpr (std::is_same_v<Command, FinalisePortalCommand>) {
                queued.finalised++;
                queued.closedBackToBack |= lastPrepared;
            }
            lastPrepared = std::is_same_v<Command, PreparePortalCommand>;
        });
        return queued;
    }

    int DeepestLevel() const {
        int deepest = -1;
        for (const viewParms_t& view : queued_.views)
            deepest = std::max(deepest, view.portalLevel);
        return deepest;
    }

    RendererHost host_;
    QueuedViews queued_;
    int loads_ = 0;
};

constexpr int MIDDLE_X = RendererHost::WIDTH / 2, MIDDLE_Y = RendererHost::HEIGHT / 2;

// The mirror stands 200 east of the viewer, who faces it, with a green block hidden behind it. Looking into it one
// sees the red wall behind oneself, and neither the block nor the reflection around the mirror's frame.
TEST_F(Portals, AMirrorShowsWhatIsBehindTheViewerAndStaysInItsFrame) {
    MapBuilder map = Room();
    map.world.Add(PanelAt("textures/room/mirror", 200, true));
    map.world.AddBox("textures/room/green", {{210, -32, 64}, {230, 32, 128}});
    Load(map);

    const Picture picture = Draw(ViewFrom({0, 0, 96}, 0), {Marker({196, 0, 96}, {196, 0, 96})});
    EXPECT_TRUE(IsNear(picture.At(MIDDLE_X, MIDDLE_Y), RED, 8)) << picture.At(MIDDLE_X, MIDDLE_Y);
    EXPECT_EQ(picture.Count(GREEN, 40), 0) << "what is behind the glass";
    // The reflection of the red wall is wider than the mirror, which covers 64 / 200 of the half width on each side
    // of the middle: 51 pixels. Within the mirror's height the wall's reflection leaves room for the floor's.
    const Testing::Area red = picture.Extent(RED, 8);
    EXPECT_NEAR(red.x, MIDDLE_X - 51, 2);
    EXPECT_NEAR(red.x + red.width, MIDDLE_X + 51, 2);
    EXPECT_TRUE(IsNear(picture.At(MIDDLE_X, MIDDLE_Y + 40), GREY, 8)) << picture.At(MIDDLE_X, MIDDLE_Y + 40);

    ASSERT_EQ(queued_.views.size(), 2u);
    const viewParms_t& mirror = queued_.views[0];
    EXPECT_EQ(mirror.portalLevel, 1);
    EXPECT_TRUE(mirror.isMirror);
    EXPECT_EQ(mirror.mirrorCount, 1);
    EXPECT_NEAR(mirror.orientation.origin.x, 400, 1e-3f);
    EXPECT_EQ(mirror.orientation.axis[0], Vec3(-1, 0, 0));
    EXPECT_EQ(mirror.orientation.axis[2], Vec3(0, 0, 1)) << "upright, though the axes are mirrored";
    // The corners of the mirror, 64 to each side of its middle, are its nearest points.
    EXPECT_NEAR(mirror.zNear, std::sqrt(200 * 200 + 2 * 64 * 64), 2);
    EXPECT_TRUE(queued_.views[1].isPortal);
    EXPECT_FALSE(queued_.closedBackToBack);
}

// A mirror whose stage adds red draws it once, over its reflection: the passes that mark its pixels write no colour.
TEST_F(Portals, OnlyTheMaterialOfAPortalDrawsColour) {
    MapBuilder map = Room();
    map.world.Add(PanelAt("textures/room/tinted", 200, true));
    Load(map);
    const Picture picture = Draw(ViewFrom({0, 0, 96}, 0), {Marker({196, 0, 96}, {196, 0, 96})});
    // The floor, seen in the mirror below the red wall.
    EXPECT_TRUE(IsNear(picture.At(MIDDLE_X, MIDDLE_Y + 40), {192, 128, 128}, 8)) << picture.At(MIDDLE_X, MIDDLE_Y + 40);
}

// Two mirrors face each other across the room, and each level of reflection sees the other.
TEST_F(Portals, FacingMirrorsStopAtTheLevelLimit) {
    MapBuilder map = Room();
    map.world.Add(PanelAt("textures/room/mirror", 200, true));
    map.world.Add(PanelAt("textures/room/mirror", -200, false));
    const std::vector markers = {Marker({196, 0, 96}, {196, 0, 96}), Marker({-196, 0, 96}, {-196, 0, 96})};

    // Level 0 always allows one.
    for (auto [limit, deepest] : {std::pair{"5", 5}, {"2", 2}, {"0", 1}}) {
        Load(map, {{"r_max_portal_levels", limit}});
        Draw(ViewFrom({0, 0, 96}, 0), markers);
        EXPECT_EQ(DeepestLevel(), deepest) << "limit " << limit;
        EXPECT_EQ(queued_.views.size(), deepest + 1u) << "limit " << limit;
        EXPECT_EQ(queued_.prepared, deepest) << "limit " << limit;
        EXPECT_EQ(queued_.finalised, deepest) << "limit " << limit;
        ASSERT_FALSE(queued_.views.empty());
        EXPECT_EQ(queued_.views.front().mirrorCount, deepest) << "limit " << limit;
    }
}

// Five portals nested in each other each raise the stencil of their pixels and lower it again; the test is off once
// the outermost is done.
TEST_F(Portals, NestedPortalsLeaveTheStencilAsItWas) {
    MapBuilder map = Room();
    map.world.Add(PanelAt("textures/room/mirror", 200, true));
    map.world.Add(PanelAt("textures/room/mirror", -200, false));
    Load(map);
    Draw(ViewFrom({0, 0, 96}, 0), {Marker({196, 0, 96}, {196, 0, 96}), Marker({-196, 0, 96}, {-196, 0, 96})});
    ASSERT_EQ(DeepestLevel(), 5);

    GLimp_AwaitRenderThread();
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    R_BindFBO(trTargets.mainFBO[backEnd.currentMainFBO]);
    const Bytes stencil = RB_ReadPixels(GL_STENCIL_INDEX, 1, RendererHost::WIDTH, RendererHost::HEIGHT);
    R_BindNullFBO();
    EXPECT_EQ(std::ranges::count(stencil, std::byte{0}), std::ssize(stencil));
}

// Behind the viewer stands a window onto the blue room, which the mirror in front shows. The window's view turns the
// mirrored view, whose axes are mirrored already, and so stays upright.
TEST_F(Portals, ACameraSeenInAMirrorStaysUpright) {
    MapBuilder map = Room();
    map.world.Add(PanelAt("textures/room/mirror", 200, true));
    map.world.Add(PanelAt("textures/room/wide", -100, false));
    map.world.AddHollowBox("textures/room/blue", {{1000, -128, 0}, {1200, 128, 256}});
    Load(map);
    Draw(ViewFrom({0, 0, 96}, 0), {Marker({196, 0, 96}, {196, 0, 96}), Marker({-96, 0, 96}, {1100, 0, 96})});

    ASSERT_EQ(queued_.views.size(), 3u);
    const viewParms_t& camera = queued_.views[0];
    EXPECT_EQ(camera.portalLevel, 2);
    EXPECT_FALSE(camera.isMirror);
    EXPECT_EQ(camera.mirrorCount, 1);
    EXPECT_GT(camera.orientation.axis[2].z, 0.99f);
    EXPECT_GT(camera.orientation.axis[0].x, 0.99f) << "it looks out of the camera";
}

// The window stands 256 east of the room's middle, and its camera looks east in a blue room of its own. Within the
// range the window shows the camera's view, fading towards ochre; beyond it the window is closed and ochre.
TEST_F(Portals, ACameraPortalClosesBeyondItsRange) {
    MapBuilder map = Room();
    map.world.Add(PanelAt("textures/room/window", 256, true));
    map.world.AddHollowBox("textures/room/blue", {{1000, -128, 0}, {1200, 128, 256}});
    Load(map);
    const std::vector markers = {Marker({252, 0, 96}, {1100, 0, 96})};

    const Picture near = Draw(ViewFrom({192, 0, 96}, 0), markers);
    ASSERT_EQ(queued_.views.size(), 2u);
    EXPECT_FALSE(queued_.views[0].isMirror);
    EXPECT_EQ(queued_.views[0].mirrorCount, 0);
    EXPECT_EQ(queued_.views[0].portalLevel, 1);
    EXPECT_NEAR(queued_.views[0].orientation.origin.x, 1100 - 64, 1e-2f);
    // A quarter of the range away, a quarter ochre.
    EXPECT_TRUE(IsNear(near.At(MIDDLE_X, MIDDLE_Y), {32, 32, 191}, 10)) << near.At(MIDDLE_X, MIDDLE_Y);

    // A camera whose marker has an old frame swings about its forward axis: by the frame's thousandths of a degree
    // each millisecond, or without a frame by up to 4 degrees to and fro.
    for (auto [frame, time, degrees] : {std::tuple{0, 500, 4 * std::sin(1.5f)}, {90, 1000, 90.0f}}) {
        refEntity_t turning = markers[0];
        turning.oldframe = 1;
        turning.frame = frame;
        refdef_t view = ViewFrom({192, 0, 96}, 0);
        view.time = time;
        Draw(view, {turning});
        ASSERT_EQ(queued_.views.size(), 2u);
        const Vec3 up = queued_.views[0].orientation.axis[2];
        EXPECT_NEAR(glm::degrees(std::atan2(-up.y, up.z)), degrees, 0.01f) << frame;
    }

    for (int bits : {0, 1}) {
        MapBuilder bright = Room(bits);
        bright.world.surfaces = map.world.surfaces;
        bright.world.brushes = map.world.brushes;
        Load(bright);
        const Picture far = Draw(ViewFrom({-200, 0, 96}, 0), markers);
        EXPECT_EQ(queued_.views.size(), 1u);
        EXPECT_TRUE(queued_.closedBackToBack);
        EXPECT_TRUE(IsNear(far.At(MIDDLE_X, MIDDLE_Y), OCHRE, 8)) << bits << ": " << far.At(MIDDLE_X, MIDDLE_Y);
        EXPECT_EQ(far.Count(BLUE, 40), 0);
    }
}

// The render thread owns the tesselator, so the front end cannot look at a portal's surface: the mirror is drawn
// closed, as its material over nothing, and the batch that the thread draws from is left alone.
TEST_F(Portals, WithARenderThreadEveryPortalIsClosed) {
    MapBuilder map = Room();
    map.world.Add(PanelAt("textures/room/mirror", 200, true));
    Load(map, {{"r_smp", "1"}}, true);

    for (int frame = 0; frame < 2; frame++)
        Draw(ViewFrom({0, 0, 96}, 0), {Marker({196, 0, 96}, {196, 0, 96})});
    EXPECT_EQ(queued_.views.size(), 1u);
    EXPECT_TRUE(queued_.closedBackToBack);
    EXPECT_EQ(host_.Log().Count("portals are not compatible with r_smp"), 2);
}

} // namespace

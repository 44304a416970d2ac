#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "bindless_driver.h"
#include "distinct_states.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/scene/command_list.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"

namespace {

using Content::MapBuilder;
using Content::Panel;
using Testing::Picture;
using Testing::RendererHost;
using Testing::Rgb;

constexpr Rgb BLUE{0, 0, 255}, BLACK{0, 0, 0};

// Each moving material changes between 1 s and 1.6 s: the wave's colour, the frame of the animation and the
// distance of the swaying panel.
const char* const MATERIALS = R"(
textures/pic/grey { { map $whiteimage
rgbGen const ( 0.5 0.5 0.5 ) } }
textures/pic/red { { map $whiteimage
rgbGen const ( 1 0 0 ) } }
textures/pic/green { { map $whiteimage
rgbGen const ( 0 1 0 ) } }
textures/pic/blue { { map $whiteimage
rgbGen const ( 0 0 1 ) } }
textures/pic/wave { { map $whiteimage
rgbGen wave sin 0.5 0.5 0 1 } }
textures/pic/anim { { animMap 2 $whiteimage $blackimage } }
textures/pic/sway { deformVertexes wave 100 sin 0 48 0 0.5 { map $whiteimage
rgbGen const ( 0.2 0.4 0.8 ) } }
textures/pic/mirror { mirror { map $whiteimage
blendFunc GL_DST_COLOR GL_ZERO } }
textures/pic/camera { portal 1024 { map $whiteimage
blendFunc GL_DST_COLOR GL_ZERO } }
)";

/// A grey room 768 long from west to east, whose west wall is red and east wall green.
MapBuilder Room() {
    MapBuilder map;
    const Bounds inside{{-256, -256, 0}, {512, 256, 256}};
    map.world.AddHollowBox("textures/pic/grey", inside);
    // One cluster, which the ordinary path needs to find the viewer in.
    map.rooms.push_back({inside});
    map.world.surfaces[0].material = "textures/pic/red";
    map.world.surfaces[1].material = "textures/pic/green";
    return map;
}

/// A panel `width` wide and 128 high in the plane x = `x`, centred on (x, y, 96), that faces west or east.
Content::MapSurface PanelAt(const char* material, float x, float y, float width, bool facesWest) {
    const float side = facesWest ? -width / 2 : width / 2;
    return Panel(material, {x, y - side, 32}, {0, 2 * side, 0}, {0, 0, 128}, 4);
}

refdef_t ViewFrom(Vec3 origin, Vec3 angles, int time = 500) {
    refdef_t view = Testing::CourtView();
    view.viewOrigin = origin;
    view.viewAxis = AnglesToAxis(angles);
    view.time = time;
    return view;
}

refEntity_t Marker(Vec3 origin, Vec3 camera) {
    refEntity_t marker{};
    marker.reType = RT_PORTALSURFACE;
    marker.origin = origin;
    marker.oldorigin = camera;
    marker.axis = Axis(1);
    return marker;
}

int DifferentPixels(const Picture& a, const Picture& b, int tolerance = 8) {
    int different = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        different += !Testing::IsNear(a.pixels[i], b.pixels[i], tolerance);
    return different;
}

/// A few pixels on the edges of triangles may be rasterized either way.
constexpr int EDGE_PIXELS = 16;
constexpr int ALL_PIXELS = RendererHost::WIDTH * RendererHost::HEIGHT;

/// Pictures of the same maps drawn by the GPU-driven path and by the ordinary one.
class WorldPictures : public ::testing::Test {
protected:
    /// Loads the yard, or a fixture map; with `gpuDriven` false the ordinary path draws it.
    void Load(const MapBuilder* map, bool gpuDriven, const RendererHost::Settings& settings = {}) {
        std::string name = "maps/yard.bsp";
        host_.files.MountBuilt("map-yard");
        if (map) {
            // Of two paks with one file the first wins, so each load has a name of its own.
            name = "maps/pic" + std::to_string(loads_++) + ".bsp";
            MapBuilder lit = *map;
            const int lightmap = lit.AddLightmap(255, 255, 255);
            for (Content::MapSurface& surface : lit.world.surfaces)
                surface.lightmap = lightmap;
            host_.files.Mount({{name, lit.Write()}, {"scripts/pic.shader", MATERIALS}});
        }
        RendererHost::Settings all = settings;
        all["r_materialSystem"] = gpuDriven ? "1" : "0";
        all["r_preferBindlessTextures"] = "1";
        host_.Restart(all);
        // Whatever samples the first handle that the driver gives out after all were freed reads black; the black
        // image takes it.
        GL_BindToTMU(0, trImages.blackImage);
        host_.Log().Clear();
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap(name); }), "");
        ASSERT_EQ(glConfig2.materialSystemInUse, gpuDriven);
    }

    /// The view drawn until the culling of a frame before has seen it, with the portal markers, in frames a video
    /// frame apart that end at the view's time; keeps the deepest portal level that was queued.
    Picture Draw(refdef_t view, const std::vector<refEntity_t>& markers = {}) {
        constexpr int FRAMES = 3, VIDEO_FRAME = 33;
        Picture picture;
        view.time -= FRAMES * VIDEO_FRAME;
        for (int frame = 0; frame < FRAMES; frame++) {
            view.time += VIDEO_FRAME;
            picture = host_.DrawFrame([&] {
                host_.re.ClearScene();
                for (const refEntity_t& marker : markers)
                    host_.re.AddRefEntityToScene(marker);
                host_.re.RenderScene(view);
                deepestLevel_ = -1;
                R_CommandList().ForEach([&](const auto& command) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(command)>, DrawViewCommand>)
                        deepestLevel_ = std::max(deepestLevel_, command.viewParms.portalLevel);
                });
            });
        }
        return picture;
    }

    void ExpectGpuDriven() {
        EXPECT_TRUE(host_.Log().Contains("Generated ")) << host_.Log().Text();
        EXPECT_TRUE(materialSystem.DrawsWorld());
    }

    RendererHost host_{{.settings = {{"r_realtimeLightingRenderer", "0"}}, .environment = Testing::BindlessDriver()}};
    int loads_ = 0;
    int deepestLevel_ = -1;
};

// A panel behind a viewer who looks east lies wholly outside the view that r_lockpvs keeps. (The world's surfaces
// of one material are drawn as one, with one bounding sphere.)
TEST_F(WorldPictures, TheGpuCullsWhatALockedViewCannotSee) {
    MapBuilder room = Room();
    room.world.Add(PanelAt("textures/pic/blue", -200, 0, 96, false));
    Load(&room, true);
    const refdef_t east = ViewFrom({0, 0, 96}, {0, 0, 0});
    const refdef_t west = ViewFrom({0, 0, 96}, {0, 180, 0});
    const Picture free = Draw(west);
    ExpectGpuDriven();
    ASSERT_GT(free.Count(BLUE, 8), 2000);

    Cvar::SetValueForce("r_lockpvs", "1");
    Draw(east);
    const Picture locked = Draw(west);
    EXPECT_EQ(locked.Count(BLUE, 8), 0);
    Cvar::SetValueForce("r_gpuFrustumCulling", "0");
    EXPECT_LE(DifferentPixels(Draw(west), free), EDGE_PIXELS) << "locked, without frustum culling";
    Cvar::SetValueForce("r_gpuFrustumCulling", "1");
    EXPECT_EQ(Draw(west).Count(BLUE, 8), 0) << "locked, with frustum culling again";

    Cvar::SetValueForce("r_lockpvs", "0");
    EXPECT_LE(DifferentPixels(Draw(west), free), EDGE_PIXELS) << "unlocked again";
}

TEST_F(WorldPictures, WhatMovesMovesAsOnTheOrdinaryPath) {
    MapBuilder room = Room();
    room.world.Add(PanelAt("textures/pic/wave", 200, -120, 80, true));
    room.world.Add(PanelAt("textures/pic/anim", 200, 0, 80, true));
    room.world.Add(PanelAt("textures/pic/sway", 200, 120, 80, true));
    struct Case {
        const char* what;
        const MapBuilder* map;
        Vec3 origin, angles;
    };
    const Case cases[] = {
        {"a wave, an animation and a deform", &room, {-200, 0, 96}, {0, 0, 0}},
        {"the yard's banner and clouds", nullptr, {-340, -330, 90}, {4, 35, 0}},
        {"the yard's pool and the screen's video", nullptr, {60, 0, 90}, {25, 0, 0}},
    };
    constexpr int TIMES[] = {1000, 1600};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture pictures[2][2];
        for (bool gpuDriven : {false, true}) {
            Load(c.map, gpuDriven);
            for (int t = 0; t < 2; t++)
                pictures[gpuDriven][t] = Draw(ViewFrom(c.origin, c.angles, TIMES[t]));
            if (gpuDriven)
                ExpectGpuDriven();
        }
        EXPECT_GT(DifferentPixels(pictures[true][0], pictures[true][1]), 50) << "it moves";
        for (int t = 0; t < 2; t++)
            EXPECT_LE(DifferentPixels(pictures[true][t], pictures[false][t]), EDGE_PIXELS) << "at " << TIMES[t];
    }
}

// Two mirrors side by side show the west wall, on which a camera window shows a blue panel that the mirrors hide
// from the viewer: a portal within a portal.
TEST_F(WorldPictures, TwoMirrorsAndAPortalWithinAPortalDraw) {
    MapBuilder room = Room();
    room.world.Add(PanelAt("textures/pic/mirror", 200, -60, 120, true));
    room.world.Add(PanelAt("textures/pic/mirror", 200, 60, 120, true));
    room.world.Add(PanelAt("textures/pic/camera", -100, 0, 128, false));
    room.world.Add(Panel("textures/pic/blue", {400, 40, 64}, {0, -80, 0}, {0, 0, 64}));
    const std::vector markers = {Marker({196, -60, 96}, {196, -60, 96}), Marker({196, 60, 96}, {196, 60, 96}),
                                 Marker({-96, 0, 96}, {300, 0, 96})};
    const refdef_t view = ViewFrom({0, 0, 96}, {0, 0, 0});

    Load(&room, false);
    const Picture ordinary = Draw(view, markers);
    ASSERT_GE(deepestLevel_, 2);
    Load(&room, true);
    // Each level of portal views waits for the culling of the level before it.
    Draw(view, markers);
    const Picture gpuDriven = Draw(view, markers);
    ExpectGpuDriven();
    EXPECT_GE(deepestLevel_, 2);
    // Each mirror and the window seen in each: neither mirror looks through the other, which lies in its plane.
    EXPECT_EQ(materialSystem.portalViewCount, 4u);

    // The window shows in both mirrors, on either side of the seam between them.
    const Testing::Area blue = gpuDriven.Extent(BLUE, 8);
    EXPECT_GT(gpuDriven.Count(BLUE, 8), 200);
    EXPECT_LT(blue.x, RendererHost::WIDTH / 2 - 2);
    EXPECT_GT(blue.x + blue.width, RendererHost::WIDTH / 2 + 2);
    EXPECT_LE(DifferentPixels(gpuDriven, ordinary), EDGE_PIXELS);
}

/// 72 panels of materials that each have GL state of their own: more than the culling's counters hold.
MapBuilder ManyMaterials(std::string& scripts) {
    MapBuilder map = Room();
    int number = 0;
    for (const Testing::StageState& state : Testing::DistinctStageStates()) {
        const std::string name = Str::Format("textures/pic/many%d", number);
        scripts += Str::Format("%s { %s { map $whiteimage\nrgbGen const ( 0.9 0.3 0.1 )\n%s\n%s } }\n", name,
                               state.cull, state.blend, state.depth);
        // Four rows of 18 on the east wall.
        const float y = -216 + 24 * (number % 18), z = 40 + 40 * (number / 18);
        map.world.Add(Panel(name.c_str(), {500, y + 20, z}, {0, -20, 0}, {0, 0, 32}));
        number++;
    }
    return map;
}

TEST_F(WorldPictures, AMapOfTooManyMaterialsIsDrawnTheOrdinaryWayAndTheNextByTheGpu) {
    std::string scripts;
    const MapBuilder many = ManyMaterials(scripts);
    host_.files.Mount({{"scripts/many.shader", scripts}});
    const refdef_t view = ViewFrom({-200, 0, 96}, {0, 0, 0});
    Load(&many, false);
    const Picture ordinary = Draw(view);

    Load(&many, true);
    const Picture refused = Draw(view);
    EXPECT_TRUE(host_.Log().Contains("materials, more than the 64")) << host_.Log().Text();
    EXPECT_FALSE(materialSystem.DrawsWorld());
    EXPECT_LT(refused.Count(BLACK), ALL_PIXELS / 10) << "the room is drawn";
    EXPECT_LE(DifferentPixels(refused, ordinary), EDGE_PIXELS);

    const MapBuilder next = Room();
    Load(&next, false);
    const Picture nextOrdinary = Draw(view);
    Load(&next, true);
    const Picture nextGpuDriven = Draw(view);
    ExpectGpuDriven();
    EXPECT_LE(DifferentPixels(nextGpuDriven, nextOrdinary), EDGE_PIXELS);
}

} // namespace

namespace {

/// What was drawn, and how many portals were drawn closed in the last frame.
struct ClosedPortals {
    Picture picture;
    int closed;
};

/// The yard from `view`, drawn with the render thread on, which leaves no portal to be looked through: each that the
/// world walk finds is drawn closed, by either path.
ClosedPortals DrawOnTheRenderThread(bool gpuDriven, const refdef_t& view) {
    RendererHost host({.settings = {{"r_smp", "1"},
                                    {"r_realtimeLightingRenderer", "0"},
                                    {"r_materialSystem", gpuDriven ? "1" : "0"},
                                    {"r_preferBindlessTextures", "1"}},
                       .environment = Testing::BindlessDriver()});
    host.files.MountBuilt("map-yard");
    host.Restart();
    EXPECT_EQ(Testing::DropMessage([&] { host.re.LoadWorldMap("maps/yard.bsp"); }), "");
    ClosedPortals drawn;
    refdef_t frame = view;
    for (int i = 0; i < 3; i++) {
        frame.time = view.time + 33 * i;
        if (i == 2) {
            EXPECT_EQ(host.Log().Contains("Generated "), gpuDriven);
            host.Log().Clear();
        }
        drawn.picture = host.DrawFrame([&] { host.re.RenderScene(frame); });
    }
    drawn.closed = host.Log().Count("portals are not compatible with r_smp");
    EXPECT_TRUE(GLimp_RenderThreadRunning());
    EXPECT_EQ(materialSystem.DrawsWorld(), gpuDriven);
    return drawn;
}

// The culling and the drawing run on the render thread, the views' records, the world's generation and the choice of
// closed portals on the main thread.
TEST(WorldPicturesOnTheRenderThread, TheYardLooksAsTheOrdinaryPathDrawsIt) {
    const struct {
        const char* name;
        refdef_t view;
    } views[] = {
        // No portal is in sight.
        {"the brazier", ViewFrom({280, -200, 70}, {0, 0, 0}, 1000)},
        // A sliver of the camera window shows at the right edge; the mirror lies outside the view.
        {"the court", Testing::CourtView()},
        {"the camera window", ViewFrom({-96, -200, 80}, {0, -90, 0}, 1000)},
        {"the mirror", ViewFrom({-200, 0, 70}, {0, 180, 0}, 1000)},
    };
    for (const auto& [name, view] : views) {
        const ClosedPortals ordinary = DrawOnTheRenderThread(false, view);
        const ClosedPortals gpuDriven = DrawOnTheRenderThread(true, view);
        EXPECT_EQ(gpuDriven.closed, ordinary.closed) << name;
        EXPECT_LE(DifferentPixels(gpuDriven.picture, ordinary.picture), EDGE_PIXELS) << name;
    }
}

} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bindless_driver.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/tr.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"

namespace {

using Testing::RendererHost;

constexpr int PORTALS = 5;
constexpr float NONE = -1.0f;

const char* const MATERIALS = R"(
textures/views/grey { { map $whiteimage
} }
textures/views/a { portal 1024 { map $whiteimage
} }
textures/views/b { portal 1024 { map $whiteimage
} }
textures/views/c { portal 1024 { map $whiteimage
} }
textures/views/d { portal 1024 { map $whiteimage
} }
textures/views/e { portal 1024 { map $whiteimage
} }
)";

/// Five portals, a to e, side by side on the east wall of a room, facing a viewer in the west who looks at them all.
Content::MapBuilder Wall() {
    Content::MapBuilder map;
    map.world.AddHollowBox("textures/views/grey", {{-256, -512, 0}, {512, 512, 256}});
    for (int i = 0; i < PORTALS; i++) {
        const float y = -160.0f + 80.0f * i;
        const std::string material = std::string("textures/views/") + char('a' + i);
        map.world.Add(Content::Panel(material.c_str(), {200, y + 32, 64}, {0, -64, 0}, {0, 0, 64}));
    }
    return map;
}

/// The wall's room in three: the portals' east part, which the northwest can see but the southwest cannot.
Content::MapBuilder WallInRooms() {
    Content::MapBuilder map = Wall();
    map.rooms = {{{{-256, -512, 0}, {150, 50, 256}}, 0},
                 {{{-256, 50, 0}, {150, 512, 256}}, 1},
                 {{{150, -512, 0}, {512, 512, 256}}, 2}};
    map.sees = [](int from, int to) { return std::minmax(from, to) != std::minmax(1, 2); };
    return map;
}

refdef_t Viewer(Vec3 origin = {-200, 0, 96}, float yaw = 0) {
    refdef_t view{};
    view.width = RendererHost::WIDTH;
    view.height = RendererHost::HEIGHT;
    view.fovX = view.fovY = 90;
    view.viewOrigin = origin;
    view.viewAxis = AnglesToAxis({0, yaw, 0});
    view.gradingWeights = {1, 0, 0, 0};
    return view;
}

/// The portal views of hand-made culling results, chosen while the viewer's view is being built.
class PortalViews : public ::testing::Test {
protected:
    explicit PortalViews(RendererHost::Settings settings = {}, Content::MapBuilder map = Wall())
        : host_({.settings = std::move(settings), .environment = Testing::BindlessDriver()}), map_(std::move(map)) {}

    void SetUp() override {
        host_.files.Mount({{"maps/views.bsp", map_.Write()}, {"scripts/views.shader", MATERIALS}});
        host_.Restart();
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap("maps/views.bsp"); }), "");
        materialSystem = {};
    }

    void TearDown() override { materialSystem = {}; }

    /// Culling results of one frame: for each view a distance for each portal, a to e.
    using Results = std::vector<std::array<float, PORTALS>>;

    /// Builds the viewer's view, takes its portal surfaces as the world's, then files the portal views seen from
    /// view 0 as the front end does.
    void Choose(const Results& results, uint32_t viewsBefore = 0) {
        host_.DrawFrame([&] {
            host_.re.RenderScene(Viewer());
            TakePortals();
            std::vector<PortalSurface> area(size_t{MAX_VIEWS} * PORTALS);
            for (uint32_t v = 0; v < MAX_VIEWS; v++) {
                for (uint32_t p = 0; p < PORTALS; p++)
                    area[v * PORTALS + p] = {{}, p, v < results.size() ? results[v][p] : NONE, {}};
            }
            materialSystem.portalViewCount = viewsBefore;
            EXPECT_TRUE(materialSystem.AddPortalSurface(0, area.data()));
        });
    }

    /// The portal surfaces of the view in tr.viewParms, a to e.
    static void TakePortals() {
        const viewParms_t& view = tr.viewParms;
        const int first = view.firstDrawSurfOfSort[SS_PORTAL], end = view.firstDrawSurfOfSort[SS_PORTAL + 1];
        std::vector<drawSurf_t>& portals = materialSystem.portalDrawSurfs;
        portals.assign(view.drawSurfs.begin() + first, view.drawSurfs.begin() + end);
        std::sort(portals.begin(), portals.end(),
                  [](const drawSurf_t& a, const drawSurf_t& b) { return a.shader->name < b.shader->name; });
        ASSERT_EQ(portals.size(), size_t{PORTALS});
        materialSystem.totalPortals = PORTALS;
    }

    /// The portal views seen from view `v` as the front end walks them: each as its portal's letter.
    static std::string Seen(uint32_t v) {
        std::string seen;
        const PortalStackEntry& entry = materialSystem.portalStack[v];
        for (uint32_t i = 0; i < entry.count; i++)
            seen += Letter(entry.views[i]);
        return seen;
    }

    static char Letter(uint32_t view) {
        const drawSurf_t* surface = materialSystem.portalStack[view].drawSurf;
        return surface ? static_cast<char>('a' + (surface - materialSystem.portalDrawSurfs.data())) : '?';
    }

    /// Says which portal view of the frame before looked through which portal, and what it saw.
    static void Before(uint32_t view, uint32_t portal, std::vector<uint32_t> children) {
        MaterialView& record = materialSystem.viewFrames[materialSystem.QueuedFrame()].views[view];
        record.portalDrawSurfID = portal;
        record.numPortalViews = static_cast<uint32_t>(children.size());
        std::copy(children.begin(), children.end(), record.portalViews.begin());
    }

    RendererHost host_;
    Content::MapBuilder map_;
};

TEST_F(PortalViews, TheNearestVisiblePortalComesFirst) {
    Choose({{100, 50, NONE, NONE, NONE}});
    EXPECT_EQ(Seen(0), "ba");
    EXPECT_EQ(materialSystem.portalStack[0].views[0], 1u);
    EXPECT_EQ(materialSystem.portalViewCount, 2u);
    const MaterialView& main = materialSystem.viewFrames[materialSystem.recordFrame].views[0];
    EXPECT_EQ(main.numPortalViews, 2u);
    EXPECT_EQ(main.portalViews[0], 1u);
    EXPECT_EQ(main.portalViews[1], 2u);
    EXPECT_EQ(materialSystem.viewFrames[materialSystem.recordFrame].views[1].portalDrawSurfID, 1u);
    EXPECT_EQ(materialSystem.viewFrames[materialSystem.recordFrame].views[2].portalDrawSurfID, 0u);
}

TEST_F(PortalViews, NoViewBeyondTheLastNumber) {
    // Nine views are taken; the tenth visible portal is left out without a word, and so is the next.
    Choose({{10, 20, 30, NONE, NONE}}, MAX_VIEWS - 2);
    EXPECT_EQ(Seen(0), "a");
    EXPECT_EQ(materialSystem.portalViewCount, uint32_t{MAX_VIEWS - 1});
    EXPECT_EQ(materialSystem.portalStack[0].views[0], uint32_t{MAX_VIEWS - 1});

    Choose({{NONE, NONE, NONE, NONE, NONE}});
    EXPECT_EQ(Seen(0), "");
    EXPECT_EQ(materialSystem.portalViewCount, 0u);
}

// The views seen through a portal are found under the number that its view had when the frame before was culled,
// and filed under the number that it has now, as which the front end renders it.
TEST_F(PortalViews, EachPortalViewHasItsOwnPortalViews) {
    const std::array<float, PORTALS> blind = {NONE, NONE, NONE, NONE, NONE};
    struct Case {
        const char* name;
        Results results;
        bool nested;
        std::string seen; ///< From each view in turn, by view number.
    };
    const std::vector<Case> cases = {
        // The frame before: view 1 through a saw c (view 2), view 3 through b saw d (view 4).
        {"two on one level",
         {{50, 60, NONE, NONE, NONE}, {NONE, NONE, 10, NONE, NONE}, blind, {NONE, NONE, NONE, 10, NONE}},
         false,
         "ab|c||d|"},
        // Now b is the nearer and takes number 1, while its distances are those culled as view 3.
        {"renumbered",
         {{60, 50, NONE, NONE, NONE}, {NONE, NONE, 10, NONE, NONE}, blind, {NONE, NONE, NONE, 10, NONE}},
         false,
         "ba|d||c|"},
        // A portal within a portal within a portal: c, seen through a, saw e as view 5.
        {"nested",
         {{50, 60, NONE, NONE, NONE}, {NONE, NONE, 10, NONE, NONE}, {NONE, NONE, NONE, NONE, 5}},
         true,
         "ab|c|e||"},
    };
    for (const Case& test : cases) {
        materialSystem = {};
        Before(0, 0, {1, 3});
        Before(1, 0, {2});
        Before(2, 2, test.nested ? std::vector<uint32_t>{5} : std::vector<uint32_t>{});
        Before(3, 1, {4});
        Before(4, 3, {});
        Before(5, 4, {});
        Choose(test.results);
        std::string seen = Seen(0);
        for (uint32_t v = 1; v <= materialSystem.portalViewCount; v++)
            seen += "|" + Seen(v);
        EXPECT_EQ(seen, test.seen) << test.name;
    }
}

/// The whole round with the GPU: a view records itself and walks no world, the culling writes the distances of
/// the portals in sight, and the next frame's main view renders their views nearest first.
class GpuPortalViews : public PortalViews {
protected:
    explicit GpuPortalViews(RendererHost::Settings more = {}, Content::MapBuilder map = Wall())
        : PortalViews(WithMaterialSystem(std::move(more)), std::move(map)) {}

    static RendererHost::Settings WithMaterialSystem(RendererHost::Settings settings) {
        settings.insert({{"r_materialSystem", "1"}, {"r_realtimeLightingRenderer", "0"}});
        return settings;
    }

    /// The culling's portal records, for both frames, of the panels on the wall.
    static void LayOutPortals() {
        std::vector<PortalSurface> records;
        for (uint32_t p = 0; p < PORTALS; p++)
            materialSystem.portalBounds.push_back({{{200, -160.0f + 80.0f * p, 96}, 46}, p, NONE, {}});
        for (int k = 0; k < MAX_VIEWFRAMES; k++)
            records.insert(records.end(), materialSystem.portalBounds.begin(), materialSystem.portalBounds.end());
        portalSurfacesSSBO.Bind(GL_SHADER_STORAGE_BUFFER);
        portalSurfacesSSBO.AllocateStorage(GL_SHADER_STORAGE_BUFFER, PORTALS * 80, MAX_FRAMES, records.data());
        portalSurfacesSSBO.MapAll(GL_SHADER_STORAGE_BUFFER);
    }

    /// A world of the wall's portals, drawn by the material system, whose culling has not run yet.
    void TakeWorld() {
        // Refused, the world is drawn the ordinary way, which shows where the portals are.
        materialSystem.worldMaterialsBuilt = materialSystem.worldRefused = true;
        host_.DrawFrame([&] {
            host_.re.RenderScene(Viewer());
            TakePortals();
        });
        materialSystem.worldRefused = false;
        materialSystem.worldViewBounds = {{-256, -512, 0}, {512, 512, 256}};
        GLSL_InitWorldShaders(2);
        LayOutPortals();
    }

    /// Draws the viewer's scene with a camera behind each portal, and returns the portals that views were rendered
    /// through, in order, with the draw surfaces of the main view.
    std::pair<std::string, std::vector<drawSurf_t>> Draw(const refdef_t& view = Viewer()) {
        std::string through;
        std::vector<drawSurf_t> mainSurfaces;
        host_.DrawFrame([&] {
            host_.re.ClearScene();
            for (uint32_t p = 0; p < PORTALS; p++) {
                refEntity_t marker{};
                marker.reType = RT_PORTALSURFACE;
                marker.origin = {200, -160.0f + 80.0f * p, 96};
                marker.oldorigin = {-100, -160.0f + 80.0f * p, 96};
                marker.axis = Axis(1);
                host_.re.AddRefEntityToScene(marker);
            }
            host_.re.RenderScene(view);
            R_CommandList().ForEach([&](const auto& command) {
                using Command = std::decay_t<decltype(command)>;
                if constexpr (std::is_same_v<Command, PreparePortalCommand>)
                    through += command.surface->shader->name.back();
                if constexpr (std::is_same_v<Command, DrawViewCommand>) {
                    if (!command.depthPass && command.viewParms.portalLevel == 0)
                        mainSurfaces.assign(command.viewParms.drawSurfs.begin(), command.viewParms.drawSurfs.end());
                }
            });
        });
        return {through, mainSurfaces};
    }
};

TEST_F(GpuPortalViews, TheMainViewRendersThePortalsThatTheCullingFound) {
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    TakeWorld();

    // The first frame finds the buffer's -1 everywhere, and culls for the second.
    const auto [none, surfaces] = Draw();
    EXPECT_EQ(none, "");
    EXPECT_TRUE(surfaces.empty()) << "no world is walked";
    EXPECT_EQ(materialSystem.currentFrame, 1u);
    const MaterialView& main = materialSystem.viewFrames[1].views[0];
    EXPECT_EQ(materialSystem.viewFrames[1].viewCount, 1u);
    EXPECT_EQ(main.origin, Viewer().viewOrigin);
    EXPECT_EQ(main.frustum[FRUSTUM_NEAR].normal, Vec3(1, 0, 0));

    // c is straight ahead, b and d the next nearest, a and e the farthest.
    const auto [through, unused] = Draw();
    ASSERT_EQ(through.size(), 5u) << through;
    EXPECT_EQ(through[0], 'c');
    EXPECT_TRUE(through.substr(1, 2) == "bd" || through.substr(1, 2) == "db") << through;
    EXPECT_TRUE(through.substr(3) == "ae" || through.substr(3) == "ea") << through;
    EXPECT_EQ(materialSystem.viewFrames[0].viewCount, 6u) << "the main view and five portal views";
    EXPECT_EQ(materialSystem.portalViewCount, 5u);
}

TEST_F(GpuPortalViews, APortalBeyondItsRangeTakesNoViewAndIsDrawnClosed) {
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    TakeWorld();
    materialSystem.portalDrawSurfs[0].shader->portalRange = 8;
    Draw();
    const auto [through, unused] = Draw();
    EXPECT_EQ(materialSystem.portalViewCount, 4u);
    // Its closed form comes after the views of the main view.
    ASSERT_EQ(through.size(), 5u) << through;
    EXPECT_EQ(through.back(), 'a') << through;
}

class GpuPortalViewsWithRenderThread : public GpuPortalViews {
protected:
    GpuPortalViewsWithRenderThread() : GpuPortalViews({{"r_smp", "1"}}, WallInRooms()) {}
};

// No distance is read, and no portal is looked through: those that the world walk would find are drawn closed, as
// the ordinary path draws them, which each case also asks of that path.
TEST_F(GpuPortalViewsWithRenderThread, ThePortalsThatTheWalkWouldFindAreDrawnClosed) {
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    GLimp_AwaitRenderThread();
    TakeWorld();
    const auto hidingArea = [](int area) {
        refdef_t view = Viewer();
        view.areaMask[area / 8] |= 1 << area % 8;
        return view;
    };
    const struct {
        const char* name;
        refdef_t view;
        std::vector<std::pair<const char*, const char*>> settings;
        std::string closed;
    } cases[] = {
        {"in sight", Viewer(), {}, "abcde"},
        {"half turned away, c on the edge", Viewer({-200, 0, 96}, 45), {}, "cde"},
        {"turned away", Viewer({-200, 0, 96}, 180), {}, ""},
        {"turned away, r_nocull", Viewer({-200, 0, 96}, 180), {{"r_nocull", "1"}}, "abcde"},
        {"from their backs", Viewer({300, 0, 96}, 180), {}, ""},
        {"from their backs, facing not judged", Viewer({300, 0, 96}, 180), {{"r_facePlaneCull", "0"}}, "bcd"},
        {"from a room that cannot see theirs", Viewer({-200, 150, 96}), {}, ""},
        {"from a room that cannot see theirs, r_novis", Viewer({-200, 150, 96}), {{"r_novis", "1"}}, "abcde"},
        {"their area hidden", hidingArea(2), {}, ""},
        {"their area hidden, r_novis", hidingArea(2), {{"r_novis", "1"}}, "abcde"},
        {"another area hidden", hidingArea(1), {}, "abcde"},
        {"no world drawn", Viewer(), {{"r_drawworld", "0"}}, ""},
    };
    const auto sorted = [](std::string letters) {
        std::ranges::sort(letters);
        return letters;
    };
    for (const auto& [name, view, settings, closed] : cases) {
        std::vector<std::string> former;
        for (const auto& [setting, value] : settings) {
            former.push_back(Cvar::GetValue(setting));
            Cvar::SetValueForce(setting, value);
        }
        materialSystem.worldRefused = true;
        const auto [walked, unusedWalked] = Draw(view);
        materialSystem.worldRefused = false;
        Draw(view);
        host_.Log().Clear();
        const auto [through, unused] = Draw(view);
        EXPECT_EQ(through, closed) << name;
        EXPECT_EQ(sorted(walked), sorted(through)) << name << ": as the ordinary path";
        EXPECT_EQ(materialSystem.portalViewCount, 0u) << name;
        EXPECT_EQ(host_.Log().Count("portals are not compatible with r_smp"), std::ssize(closed)) << name;
        for (size_t i = 0; i < settings.size(); i++)
            Cvar::SetValueForce(settings[i].first, former[i]);
    }
}

} // namespace

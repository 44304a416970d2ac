/*
 * Feeds entities, polygons, lights and views to the renderer and checks what it accepts, counts
 * and queues. The fixture opens a frame in its constructor and closes it in its destructor, so the
 * scenes of one test share that frame's pools and command list. Adding something raises a
 * frame-wide counter, and RenderScene closes the range that belongs to its scene. Tests therefore
 * compare counters before and after a call, or read the range markers.
 */
#include <gmock/gmock.h>

#include <vector>

#include "engine/renderer/gl/config.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::RendererHost;

/// The front end alone, without a map, one frame at a time.
class Scene : public testing::Test {
protected:
    explicit Scene(const RendererHost::Settings& settings = {})
        : host_({.files = {{"scripts/plain.shader", "plain\n{\n{\nmap $whiteimage\n}\n}\n"}},
                 .settings = WithoutBackEnd(settings)}) {
        host_.re.BeginFrame();
    }
    // Runs while host_ still exists, since members are destroyed after the destructor's body.
    ~Scene() override { host_.re.EndFrame(nullptr, nullptr); }

    static RendererHost::Settings WithoutBackEnd(RendererHost::Settings settings) {
        settings["r_skipBackEnd"] = "1";
        return settings;
    }

    static refdef_t View(int rdflags = REFDEF_NOWORLD) {
        refdef_t view{};
        view.width = 64;
        view.height = 48;
        view.fovX = view.fovY = 90;
        view.viewAxis = Axis(1);
        view.rdflags = rdflags;
        return view;
    }

    /// The depth-pass flags of the DrawView commands queued so far.
    static std::vector<bool> DrawViews() {
        std::vector<bool> depthPasses;
        R_CommandList().ForEach([&](const auto& command) {
            // The visitor is compiled for each type of command, so the test must be made at
            // compile time: depthPass is read only where the type is DrawViewCommand.
            if constexpr (std::is_same_v<std::decay_t<decltype(command)>, DrawViewCommand>)
                depthPasses.push_back(command.depthPass);
        });
        return depthPasses;
    }

    int Material() { return host_.re.RegisterShader("plain", 0); }

    RendererHost host_;
};

// The first scene takes 1000 entities and the next 30 run into the limit, where the surplus is
// dropped without an error. The second scene still starts at 1000, because rendering the first
// moved the marker there.
TEST_F(Scene, EntitiesAreCountedOverTheScenesOfAFrame) {
    refEntity_t entity{};
    for (int i = 0; i < 1000; i++)
        host_.re.AddRefEntityToScene(entity);
    host_.re.RenderScene(View());
    entity.reType = static_cast<refEntityType_t>(-1); // Refused only when the view is built.
    for (int i = 0; i < 30; i++)
        host_.re.AddRefEntityToScene(entity);
    EXPECT_EQ(r_numEntities, MAX_REF_ENTITIES);
    EXPECT_EQ(r_firstSceneEntity, 1000);

    entity.reType = RT_MAX_REF_ENTITY_TYPE;
    // Makes room again, so that the type and not a full list decides the outcome.
    r_numEntities = 0;
    EXPECT_EQ(Testing::DropMessage([&] { host_.re.AddRefEntityToScene(entity); }),
              "RE_AddRefEntityToScene: bad reType 3");
}

TEST_F(Scene, PolygonsWithBadCountsAddNothing) {
    const int material = Material();
    // One more than a batch, so that the case of a too large polygon is not refused for want of
    // vertices.
    std::vector<polyVert_t> verts(SHADER_MAX_VERTEXES + 1);
    struct Case {
        const char* what;
        int hShader;
        int numVerts;
        int numPolys;
        int added;
    };
    const Case cases[] = {
        {"a fan", material, 4, 1, 1},
        {"three fans", material, 4, 3, 3},
        {"no material", 0, 4, 1, 0},
        {"a negative count", material, -4, 1, 0},
        {"more than one batch holds", material, static_cast<int>(SHADER_MAX_VERTEXES), 1, 0},
        {"beyond the given vertices", material, 101, 100, 0},
        {"no polygons", material, 4, 0, 0},
        {"fewer than none", material, 4, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter goes on over the cases, as they share one frame; only the difference belongs
        // to this one.
        const int before = r_numPolys;
        host_.re.AddPolysToScene(c.hShader, c.numVerts, verts, c.numPolys);
        EXPECT_EQ(r_numPolys - before, c.added);
    }
    EXPECT_EQ(host_.Log().Count("RE_AddPolyToScene: NULL poly shader"), 1);
}

class SmallPolygonPool : public Scene {
protected:
    SmallPolygonPool() : Scene({{"r_maxpolyverts", "3000"}}) {}
};

// Ten fans of 300 would fill the pool of 3000 exactly, yet the tenth is refused: 2700 + 300 must
// stay below the size, not reach it.
TEST_F(SmallPolygonPool, TheLastPolygonMustLeaveRoom) {
    const std::vector<polyVert_t> verts(3000);
    host_.re.AddPolysToScene(Material(), 300, verts, 10);
    EXPECT_EQ(r_numPolys, 9);
    EXPECT_EQ(r_numPolyVerts, 2700);
}

TEST_F(Scene, ViewsQueueTheirCommands) {
    host_.re.RenderScene(View());
    EXPECT_THAT(DrawViews(), testing::ElementsAre(false)) << "without surfaces there is no depth pass";

    const std::array<polyVert_t, 3> triangle{};
    host_.re.AddPolyToSceneVX(Material(), triangle);
    host_.re.RenderScene(View());
    // The list still holds the first scene's view. The triangle adds two more, the depth pass
    // ahead of the main one.
    EXPECT_THAT(DrawViews(), testing::ElementsAre(false, true, false));
    EXPECT_EQ(tr.viewParms.drawSurfs.size(), 1u);
    EXPECT_FLOAT_EQ(tr.viewParms.zFar, 2048);

    refdef_t empty = View();
    empty.width = 0;
    const size_t queued = R_CommandList().Size();
    // A view without width must leave both the queue and the view counter alone.
    const int views = tr.viewCount;
    host_.re.RenderScene(empty);
    EXPECT_EQ(R_CommandList().Size(), queued);
    EXPECT_EQ(tr.viewCount, views);
}

// It queues nothing, but it is a scene all the same: it takes its definition and closes what was added for it.
TEST_F(Scene, ASceneWithoutPixelsTakesItsDefinition) {
    refEntity_t entity{};
    host_.re.AddRefEntityToScene(entity);
    refdef_t empty = View();
    empty.height = -5;
    empty.time = 1500;
    const int scenes = tr.sceneCount;
    const size_t queued = R_CommandList().Size();
    host_.re.RenderScene(empty);
    EXPECT_EQ(R_CommandList().Size(), queued);
    EXPECT_EQ(tr.sceneCount, scenes + 1);
    EXPECT_EQ(tr.refdef.height, -5);
    // The time is given in milliseconds and kept in seconds as well: 1500 becomes 1.5.
    EXPECT_FLOAT_EQ(tr.refdef.floatTime, 1.5f);
    EXPECT_EQ(tr.refdef.entities.size(), 1u);
    EXPECT_EQ(r_firstSceneEntity, 1);
}

TEST_F(Scene, AWorldSceneNeedsAMap) {
    // Flags of 0 leave out REFDEF_NOWORLD, and the host has no map.
    EXPECT_EQ(Testing::DropMessage([&] { host_.re.RenderScene(View(0)); }), "R_RenderScene: NULL worldmodel");
}

// Entity 0 comes before any light. Light 0 then starts at 1, and the refused light ends its range
// at 2. Entity 3 follows, and the next accepted light moves that end to 3 and starts its own range
// at 4, which the scene closes at 4.
TEST_F(Scene, ATiedLightEndsWithItsScene) {
    // The lights of a scene are gathered whether or not the hardware draws them.
    const bool realtime = std::exchange(glConfig2.realtimeLighting, true);
    refEntity_t entity{};
    host_.re.AddRefEntityToScene(entity);
    host_.re.AddDynamicLightToSceneVX(Vec3(0), 100, 1, Vec3(1), 0, 2);
    host_.re.AddRefEntityToScene(entity);
    host_.re.AddRefEntityToScene(entity);
    host_.re.AddDynamicLightToSceneVX(Vec3(0), 0, 1, Vec3(1), 0, 3); // Refused, but it ends the range.
    EXPECT_EQ(R_FrameData().lights[0].lastTiedEntity, 2);
    host_.re.AddRefEntityToScene(entity);
    host_.re.AddDynamicLightToSceneVX(Vec3(0), 100, 2, Vec3(1), 0, 3);
    host_.re.AddRefEntityToScene(entity);
    host_.re.RenderScene(View());
    // Put back by hand. The checks above are EXPECTs, which do not leave the test early, so this
    // line is reached when one fails.
    glConfig2.realtimeLighting = realtime;

    const std::span lights = R_FrameData().lights.first(r_numLights);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].firstTiedEntity, 1);
    EXPECT_EQ(lights[0].lastTiedEntity, 3) << "each light that is offered ends the range again";
    EXPECT_EQ(lights[1].firstTiedEntity, 4);
    EXPECT_EQ(lights[1].lastTiedEntity, 4) << "closed by the scene";
    EXPECT_TRUE(lights[1].negative);
    // The light was given an intensity of 2; a negative light stores it with the sign turned.
    EXPECT_EQ(lights[1].intensity, -2);
}

// Handles start at 1, so that 0 can report that no slot was free.
TEST_F(Scene, VisTestSlotsAreReused) {
    std::vector<int> handles;
    for (int i = 0; i < MAX_VISTESTS; i++)
        handles.push_back(host_.re.RegisterVisTest());
    EXPECT_EQ(handles.front(), 1);
    EXPECT_EQ(handles.back(), MAX_VISTESTS);
    EXPECT_EQ(host_.re.RegisterVisTest(), 0);
    EXPECT_TRUE(host_.Log().Contains("RE_RegisterVisTest - MAX_VISTESTS hit"));

    host_.re.UnregisterVisTest(5);
    // Releasing a free slot must not lower the count a second time.
    host_.re.UnregisterVisTest(5);
    EXPECT_EQ(tr.numVisTests, MAX_VISTESTS - 1);
    EXPECT_EQ(host_.re.RegisterVisTest(), 5);
    // Handles outside 1 to MAX_VISTESTS answer 0, and so does slot 5, which was just taken again
    // and has no result yet.
    for (const int handle : {0, 5, MAX_VISTESTS + 1})
        EXPECT_EQ(host_.re.CheckVisibility(handle), 0) << handle;
}

} // namespace

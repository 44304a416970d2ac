/*
 * Checks the debug drawings that are laid over a view: the stream of commands sent by the bots'
 * code, and the overlays switched on by cvars. Most tests draw a plain picture or none, turn one
 * drawing on, and look for its colour or for any change. LightOverlays goes below the front end:
 * it puts interactions into the back end's view by hand and calls RB_RenderDebugUtils itself. The
 * DebugViews fixture loads a world and two models, and its last test runs both kinds of drawing
 * together on the render thread.
 */
#include <gtest/gtest.h>

#include <glm/ext/matrix_transform.hpp>

#include "abi/debug_draw.h"
#include "absolute_skeleton.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/debug_views.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/surfaces.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"

namespace {

using enum debugDrawCommand_t;
using Testing::Picture;
using Testing::RendererHost;
using Testing::Rgb;

constexpr Rgb MAGENTA{255, 0, 255}, CYAN{0, 255, 255}, YELLOW{255, 255, 0};
// The same colours as in the line above, as the stream carries them, with an opaque alpha; change
// them in pairs, or the counts find nothing.
constexpr std::array<uint8_t, 4> MAGENTA_BYTES{255, 0, 255, 255}, CYAN_BYTES{0, 255, 255, 255},
    YELLOW_BYTES{255, 255, 0, 255};

refdef_t View(Vec3 origin, int rdflags) {
    refdef_t view = Testing::WindowView(origin, Axis(1));
    view.rdflags = rdflags;
    return view;
}

/// 100 units ahead of the eye, which looks along +x: a square in the middle of the view.
void WriteSquare(ByteWriter& stream, debugDrawMode_t mode, std::array<uint8_t, 4> color, float offset = 0) {
    // The corners go round the square, so 0, 1, 2, 3 is a quad, and 0, 1, 2 with 0, 2, 3 are its
    // two halves. `offset` moves the square up or down, which keeps two of them apart in one
    // picture: at -40 and 40 they span -60 to -20 and 20 to 60.
    const std::array<Vec3, 4> corners{
        Vec3(100, 20, 20 + offset), {100, -20, 20 + offset}, {100, -20, -20 + offset}, {100, 20, -20 + offset}};
    stream.Write(BEGIN, mode, 4.0f);
    for (int i : mode == debugDrawMode_t::QUADS ? std::vector{0, 1, 2, 3} : std::vector{0, 1, 2, 0, 2, 3})
        stream.Write(VERTEX, corners[i], color);
    stream.Write(END);
}

// The streams are drawn only while r_debugSurface is on, so the fixture starts the renderer with
// it set. The view has no world, which leaves the stream's colours alone on the screen to be
// counted.
class BotDebugDraw : public ::testing::Test {
protected:
    Picture Draw(Bytes stream) {
        host_.re.SendBotDebugDrawCommands(std::move(stream));
        return Draw();
    }

    // Sends nothing, so it shows the stream that was sent last.
    Picture Draw() {
        return host_.DrawFrame([&] { host_.re.RenderScene(View(Vec3(0), REFDEF_NOWORLD)); });
    }

    RendererHost host_{{.settings = {{"r_debugSurface", "1"}}}};
};

TEST_F(BotDebugDraw, EachModeDrawsOverTheViewAndTheStreamStaysUntilReplaced) {
    ByteWriter stream;
    WriteSquare(stream, debugDrawMode_t::TRIANGLES, MAGENTA_BYTES, -40);
    WriteSquare(stream, debugDrawMode_t::QUADS, YELLOW_BYTES, 40);
    stream.Write(BEGIN, debugDrawMode_t::POINTS, 6.0f, VERTEX, Vec3(100, 60, 0), CYAN_BYTES, END, FINISH);
    const Picture picture = Draw(stream.Finish());
    EXPECT_GT(picture.Count(MAGENTA), 1000);
    EXPECT_GT(picture.Count(YELLOW), 1000);
    // A point 6 pixels wide covers about 36 pixels, while one of the default width would cover
    // about one.
    EXPECT_GT(picture.Count(CYAN), 9);

    Cvar::SetValue("r_debugSurface", "0");
    EXPECT_EQ(Draw().Count(MAGENTA), 0);
    Cvar::SetValue("r_debugSurface", "1");
    // The stream was not sent again, so it must have been kept through the frame in which it was
    // hidden.
    EXPECT_EQ(Draw(), picture);

    // A stream of nothing but FINISH, and one with no bytes at all, both replace the earlier one
    // and draw nothing.
    EXPECT_EQ(Draw(Bytes{std::byte{static_cast<uint8_t>(FINISH)}}).Count(MAGENTA), 0);
    EXPECT_EQ(Draw(Bytes()).Count(MAGENTA), 0);
}

TEST_F(BotDebugDraw, AFullBatchOfLinesSplitsNoLine) {
    ByteWriter stream;
    // GL refuses a width of 0, which is drawn as 1.
    stream.Write(BEGIN, debugDrawMode_t::LINES, 0.0f);
    // 4,999 lines behind the eye fill the first batch to 9,998 vertices; the visible one must go whole to the next.
    for (int i = 0; i < 4999; i++)
        stream.Write(VERTEX, Vec3(-100, 0, 0), CYAN_BYTES, VERTEX, Vec3(-100, 1, 0), CYAN_BYTES);
    stream.Write(VERTEX, Vec3(100, 30, 0), CYAN_BYTES, VERTEX, Vec3(100, -30, 0), CYAN_BYTES, END, FINISH);
    // The lines behind the eye leave no pixels, so any cyan comes from the last line. Were its two
    // ends put into different batches, it would be missing.
    EXPECT_GT(Draw(stream.Finish()).Count(CYAN), 50);
}

TEST_F(BotDebugDraw, AMalformedStreamWarnsAndOneCutShortDrops) {
    ByteWriter malformed;
    malformed.Write(BEGIN, debugDrawMode_t::TRIANGLES, 1.0f);
    for (Vec3 corner : {Vec3(100, 20, 20), Vec3(100, -20, 20), Vec3(100, -20, -20)})
        malformed.Write(VERTEX, corner, MAGENTA_BYTES);
    ByteWriter cut;
    // Copied before FINISH is added, so both streams share the open triangle and then go wrong in
    // different ways.
    cut.Append(malformed.View());
    malformed.Write(FINISH);
    // What the batch held before FINISH came inside it is still drawn.
    EXPECT_GT(Draw(malformed.Finish()).Count(MAGENTA), 100);
    EXPECT_TRUE(host_.Log().Contains("malformed bot debug draw commands"));

    // A vertex needs 16 bytes, 12 for the position and 4 for the colour, but only 10 follow, so
    // reading runs past the end.
    cut.Write(END, VERTEX);
    cut.Append(ByteSpan(Bytes(10)));
    host_.re.SendBotDebugDrawCommands(cut.Finish());
    EXPECT_EQ(Testing::DropMessage([&] { Draw(); }), "IPC: Unexpected end of message");
    // After the drop the renderer must still take a new stream and draw a frame.
    EXPECT_EQ(Draw(Bytes()).Count(MAGENTA), 0);
}

/// The window's back buffer, which a scene without the world is drawn into.
Picture ReadWindow() {
    // Four bytes a pixel keep the rows free of padding under GL's default alignment. GL gives the
    // bottom row first, so the picture is upside down, which does not matter to a count of
    // colours.
    std::vector<uint8_t> rgba(RendererHost::WIDTH * RendererHost::HEIGHT * 4);
    glReadPixels(0, 0, RendererHost::WIDTH, RendererHost::HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Picture picture{RendererHost::WIDTH, RendererHost::HEIGHT, {}};
    for (size_t i = 0; i < rgba.size(); i += 4)
        picture.pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
    return picture;
}

/// The overlays of lights, over interactions made here, since the scene has none of its own yet.
TEST(LightOverlays, DrawTheLightVolumesSurfacesAndScissorsOfAView) {
    RendererHost host;
    host.DrawFrame([&] { host.re.RenderScene(View(Vec3(0), REFDEF_NOWORLD)); });

    trRefLight_t omni{}, projected{};
    omni.rlType = refLightType_t::OMNI;
    omni.transformMatrix = glm::translate(Mat4(1), {100, 0, 0});
    omni.localBounds = {Vec3(-30), Vec3(30)};
    omni.center = {0, 0, 10};
    omni.shadowLOD = 1;
    // Copied once the shared fields are set, so the second light differs only in its type, target
    // and frustum.
    projected = omni;
    projected.rlType = refLightType_t::PROJECTED;
    projected.target = {0, 0, -40};
    projected.localFrustum = {plane_t{{1, 0, 0}, -10}, {{-1, 0, 0}, -10}, {{0, 1, 0}, -10},
                              {{0, -1, 0}, -10},       {{0, 0, 1}, 0},    {{0, 0, -1}, 40}};
    srfBounded_t face{};
    face.surfaceType = SF_FACE;
    // The face surrounds the origin of both lights, at 100 along x, well inside the omni light's
    // box from 70 to 130.
    face.SetBounds({{90, -10, -10}, {110, 10, 10}});
    std::array<interaction_t, 3> interactions{};
    // Two interactions belong to the omni light and the last to the projected one, so a walk over
    // the list meets a change of light. Only the first gets a scissor; the others keep theirs at
    // zero.
    for (interaction_t& interaction : interactions)
        interaction = {.light = &omni, .entity = &tr.worldEntity, .surface = &face};
    interactions[2].light = &projected;
    interactions[0].scissorX = interactions[0].scissorY = 20;
    interactions[0].scissorWidth = interactions[0].scissorHeight = 50;
    backEnd.viewParms.interactions = interactions;

    struct Case {
        const char* cvar;
        Rgb color;
    };
    for (const Case& c : {Case{"r_showLightTransforms", {0, 0, 255}},
                          {"r_showShadowLod", {0, 255, 0}},
                          {"r_showLightInteractions", {128, 128, 128}},
                          {"r_showLightScissors", {255, 255, 255}}}) {
        // Without the clear, an overlay could be credited with pixels that the one before it left.
        glClear(GL_COLOR_BUFFER_BIT);
        Cvar::SetValue(c.cvar, "1");
        RB_RenderDebugUtils();
        Cvar::SetValue(c.cvar, "0");
        EXPECT_GT(ReadWindow().Count(c.color, 3), 20) << c.cvar;
    }
    // The interactions point to lights and a surface on this stack, so the view must let go of
    // them before the test returns.
    backEnd.viewParms.interactions = {};
}

/// The yard, with an MD5 model in its bind pose and an IQM model posed by the game.
class DebugViews : public ::testing::Test {
protected:
    void SetUp() override {
        host_.files.MountBuilt("graventhorpe");
        host_.files.MountBuilt("map-yard");
        Load();
    }

    // Also called by tests that need other settings. The models and the animation are registered
    // anew after each restart, since handles belong to the renderer that gave them out.
    void Load(const RendererHost::Settings& settings = {}) {
        host_.Restart(settings);
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap("maps/yard.bsp"); }), "");

        md5_ = At(host_.re.RegisterModel("models/arm/arm.md5mesh"), {100, -20, 50});
        iqm_ = At(host_.re.RegisterModel("models/arm/arm.iqm"), {100, 20, 50});
        ASSERT_TRUE(host_.re.BuildSkeleton(iqm_.skeleton, host_.re.RegisterAnimation("models/arm/arm.iqm:bend"), 4, 4,
                                           0, false));
        iqm_.skeleton = Absolute(iqm_.skeleton);
        // Bone 1 is written to below, so it has to exist.
        ASSERT_GT(iqm_.skeleton.numBones, 1);
        // A number outside the skeleton makes a root.
        iqm_.skeleton.bones[1].parentIndex = 300;
    }

    static refEntity_t At(int model, Vec3 origin) {
        refEntity_t entity{};
        entity.reType = RT_MODEL;
        entity.hModel = model;
        entity.origin = entity.oldorigin = origin;
        entity.axis = Axis(1);
        entity.shaderRGBA = {255, 255, 255, 255};
        // The entity starts zeroed, and a scale of 0 would shrink the model to a point.
        entity.skeleton.scale = 1;
        return entity;
    }

    Picture Draw() {
        return host_.DrawFrame([&] {
            host_.re.AddRefEntityToScene(md5_);
            host_.re.AddRefEntityToScene(iqm_);
            host_.re.RenderScene(View({0, 0, 64}, 0));
        });
    }

    RendererHost host_{{.start = false}};
    refEntity_t md5_{}, iqm_{};
};

TEST_F(DebugViews, EachOverlayDrawsWithoutAnError) {
    const Picture plain = Draw();
    std::vector<Picture> bspViews;
    struct Case {
        const char* cvar;
        const char* value;
        bool draws; ///< Lights do not reach this scene.
    };
    for (const Case& c : {Case{"r_showEntityTransforms", "1", true},
                          {"r_showSkeleton", "1", true},
                          {"r_showLightGrid", "1", true},
                          {"r_showBspNodes", "1", true},
                          {"r_showBspNodes", "2", true},
                          {"r_showBspNodes", "3", true},
                          {"r_showLightInteractions", "1", false},
                          {"r_showLightScissors", "1", false}}) {
        Cvar::SetValue(c.cvar, c.value);
        const Picture picture = Draw();
        Cvar::SetValue(c.cvar, "0");
        // Compared in both directions: the two overlays of lights must leave the picture exactly
        // as it was.
        EXPECT_EQ(picture != plain, c.draws) << c.cvar << " " << c.value;
        if (std::string_view(c.cvar) == "r_showBspNodes")
            bspViews.push_back(picture);
    }
    // Leaves only, and nodes only, are each less than both.
    EXPECT_NE(bspViews[1], bspViews[0]);
    // The indexes are one less than the values: bspViews[0] is from "1", [1] from "2" and [2] from
    // "3".
    EXPECT_NE(bspViews[2], bspViews[0]);
    EXPECT_NE(bspViews[1], bspViews[2]);
    // With everything switched off again, no overlay may leave a trace in later frames.
    EXPECT_EQ(Draw(), plain);
}

// A light of the scene, set up by the front end, before the models: its volume, its surfaces and its scissors.
TEST_F(DebugViews, TheLightOverlaysShowTheScenesLights) {
    Load({{"r_realtimeLightingRenderer", "0"}});
    // The renderer starts with realtime lighting off, and the flag is raised only for the frames
    // drawn here. The old value goes back at the end, since the flag is global.
    const bool realtime = std::exchange(glConfig2.realtimeLighting, true);
    const auto draw = [&] {
        return host_.DrawFrame([&] {
            host_.re.AddDynamicLightToSceneVX({100, 0, 64}, 150, 1, Vec3(1), 0, 0);
            host_.re.AddRefEntityToScene(md5_);
            host_.re.RenderScene(View({0, 0, 64}, 0));
        });
    };
    // The light is in this picture too, so a difference can come only from an overlay.
    const Picture plain = draw();
    for (const char* cvar :
         {"r_showLightTransforms", "r_showShadowLod", "r_showLightInteractions", "r_showLightScissors"}) {
        Cvar::SetValue(cvar, "1");
        const Picture picture = draw();
        Cvar::SetValue(cvar, "0");
        EXPECT_NE(picture, plain) << cvar;
    }
    glConfig2.realtimeLighting = realtime;
}

TEST_F(DebugViews, TheBotStreamAndTheOverlaysDrawTogetherOnTheRenderThread) {
    Load({{"r_smp", "1"}, {"r_checkGLErrors", "0"}, {"r_debugSurface", "1"}, {"r_showBspNodes", "1"}});
    ByteWriter stream;
    WriteSquare(stream, debugDrawMode_t::QUADS, MAGENTA_BYTES);
    stream.Write(FINISH);
    host_.re.SendBotDebugDrawCommands(stream.Finish());
    // The count allows each channel to be off by 8, and 500 pixels are enough, since the overlay
    // of the BSP nodes is drawn in the same view.
    EXPECT_GT(Draw().Count(MAGENTA, 8), 500);
}

} // namespace

/*
 * Runs whole frames through the renderer and checks what they leave behind: pixels, logged
 * counters, GL state and buffers, and the globals tr, backEnd and glState. Each test builds a
 * Canvas and queues its drawing inside a frame, through DrawFrame where the pixels matter and
 * RunFrame where they don't. Some tests also add commands to the list by hand; those that then
 * touch GL or back end state before the frame ends first wait for the render thread.
 */
#include <gmock/gmock.h>

#include <glm/ext/matrix_clip_space.hpp>

#include "canvas.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "support/images/image_files.h"
#include "support/own_process.h"

namespace {

using namespace Testing;

void RunFrame(
    const Canvas& canvas, const std::function<void()>& draw = [] {}) {
    canvas.re.BeginFrame();
    draw();
    canvas.re.EndFrame(nullptr, nullptr);
}

/// 3,000 pictures and a polygon, whose place tells the frames apart.
void DrawNumbered(const Canvas& canvas, int frame) {
    // Squares of 2 x 2 in rows of 100: i = 250 lands at x = 100, y = 4. Each is expected to show
    // one blue pixel, hence the counts of 3000 below.
    for (int i = 0; i < 3000; i++)
        Fill({i % 100 * 2, i / 100 * 2, 2, 2}, canvas.quarters);
    // The polygon lies below the squares, which end at y = 60, and moves right by one pixel per
    // frame.
    const float x = static_cast<float>(frame);
    const auto corner = [](float cx, float cy) { return polyVert_t{{cx, cy, 0}, {}, {9, 9, 9, 255}}; };
    RE_2DPolyies(std::array{corner(x, 99), corner(x + 9, 99), corner(x + 9, 108), corner(x, 108)}, canvas.plain);
}

TEST(Frame, TheRenderThreadDrawsTheSame) {
    Picture expected;
    {
        // The scope ends this renderer before the threaded one starts.
        Canvas canvas;
        expected = canvas.DrawFrame([&] { DrawNumbered(canvas, 19); });
        EXPECT_EQ(expected.Count(BLUE), 3000);
    }

    // Checking for errors would make the threads take turns.
    Canvas canvas({.settings = {{"r_smp", "1"}, {"r_checkGLErrors", "0"}, {"r_speeds", "1"}}});
    // Without the thread the rest would only compare unthreaded drawing with itself.
    ASSERT_TRUE(GLimp_RenderThreadRunning());
    for (int frame = 0; frame < 19; frame++) {
        // Starting at -1 shows that EndFrame wrote both times, as a time of 0 is accepted.
        int frontEnd = -1, back = -1;
        canvas.re.BeginFrame();
        DrawNumbered(canvas, frame);
        // On frames 0, 5, 10 and 15 a buffer is created after the drawing is queued but before the
        // frame ends.
        if (frame % 5 == 0)
            R_CreateStaticIBO("in mid-frame", std::array{0u});
        canvas.re.EndFrame(&frontEnd, &back);
        EXPECT_GE(std::min(frontEnd, back), 0);
    }
    // 3000 squares and the polygon are 3001 quads, with 4 vertices and 2 triangles each.
    EXPECT_TRUE(canvas.Log().Contains("3 batches 0 surfs 0 leafs 12004 verts 6002 tris"));
    // The loop stopped at frame 18, so a picture left over from an earlier frame would have its
    // polygon elsewhere and differ.
    EXPECT_TRUE(canvas.DrawFrame([&] { DrawNumbered(canvas, 19); }) == expected);

    // The restart comes straight after a frame, with no wait for the thread here.
    RunFrame(canvas, [&] { DrawNumbered(canvas, 0); });
    canvas.Restart({{"r_checkGLErrors", "1"}});
    RunFrame(canvas);
}

TEST(Frame, AnOldDriverDrawsTheSame) {
    // The overrides are environment variables, which belong to the whole process, so they get one
    // of their own.
    Testing::InOwnProcess([] {
        Canvas canvas({.environment = {{"MESA_GL_VERSION_OVERRIDE", "2.1"},
                                       {"MESA_GLSL_VERSION_OVERRIDE", "120"},
                                       {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_uniform_buffer_object -GL_ARB_sync"}}});
        EXPECT_EQ(canvas.DrawFrame([&] { DrawNumbered(canvas, 0); }).Count(BLUE), 3000);
        EXPECT_FALSE(canvas.Log().Contains("R_CheckFBO"));
    });
}

TEST(Frame, AFullListKeepsItsBeginningAndStillSwaps) {
    Canvas canvas;
    const Picture picture = canvas.DrawFrame([&] {
        // Each picture covers a pixel of its own, 320 to a row, so the white pixels count the
        // commands that were kept.
        for (int i = 0; i < 70000; i++)
            Fill({i % 320, i / 320, 1, 1}, canvas.plain);
        for (int i = 0; i < 100; i++)
            RE_ResetMatrixTransform();
    });
    // Divides the list's capacity by the bytes reckoned for one picture, its struct and one more;
    // the tolerance of 2 allows for the other commands in the list.
    EXPECT_NEAR(picture.Count(WHITE), MAX_RENDER_COMMAND_BYTES / (sizeof(StretchPicCommand) + 1), 2);
    // The next frame must start with an empty list again.
    EXPECT_EQ(canvas.DrawFrame([&] { Fill({0, 0, 2, 2}, canvas.plain); }).Count(WHITE), 4);
}

TEST(Frame, SpeedsTellWhatTheLastFrameDid) {
    Canvas canvas;
    RunFrame(canvas, [&] { DrawNumbered(canvas, 0); });
    RunCommands("set r_speeds 1");
    // The texts are compared whole, so the log may hold only the next frame's lines.
    canvas.Log().Clear();
    RunFrame(canvas, [&] { DrawNumbered(canvas, 0); });
    EXPECT_EQ(canvas.Log().Take(),
              "0 views 0 portals 3 batches 0 surfs 0 leafs 12004 verts 6002 tris\n"
              "0 lights 0 bout 0 pvsout 0 interactions\n"
              "3 draws 1 vbos 1 ibos 12004 verts 6002 tris\n"
              "0 multidraws 0 primitives 0 tris");

    RunCommands("set r_speeds 2; set r_skipBackEnd 1");
    // Distinct values from 1 to 8 would reveal two counters printed in each other's place; those
    // left unset print as 0.
    tr.pc.planeCullIn = 1;
    tr.pc.planeCullOut = 2;
    tr.pc.boxCull = {3, 4, 5};
    tr.pc.mdvSphereCull = {6, 7, 8};
    RunFrame(canvas, [&] { DrawNumbered(canvas, 0); });
    EXPECT_EQ(canvas.Log().Take(),
              "(gen) 1 pin 2 pout 3 bin 4 bclip 5 bout\n"
              "(mdv) 6 sin 7 sclip 8 sout 0 bin 0 bclip 0 bout\n"
              "(md5) 0 bin 0 bclip 0 bout");
    // Counters must return to 0 after a frame, or its numbers would be added to the next one's.
    EXPECT_EQ(tr.pc.planeCullIn + backEnd.pc.batches, 0);
    RunCommands("set r_speeds 0; set r_skipBackEnd 0");
}

TEST(Frame, DebugSettings) {
    Canvas canvas({.settings = {{"r_customwidth", "333"}, {"r_measureOverdraw", "1"}, {"r_logFile", "1"}}});
    const auto draw = [&] {
        Fill({323, 0, 10, 10}, canvas.plain);
        Fill({323, 5, 10, 10}, canvas.plain);
    };
    canvas.DrawFrame([&] {
        viewParms_t& view = tr.viewParms;
        view.viewportWidth = view.scissorWidth = 333;
        view.viewportHeight = view.scissorHeight = Canvas::HEIGHT;
        view.projectionMatrix = glm::ortho<float>(0, 333, 0, Canvas::HEIGHT);
        R_CommandList().Add(ClearBufferCommand{{tr.refdef, view}});
        // The quads below are drawn at once rather than queued, so the queued clear has to run
        // first.
        GLimp_AwaitRenderThread();
        // The two quads overlap by 5 rows: they cover 150 pixels but draw 200, and the latter is
        // the overdraw expected.
        for (const float y : {230, 225})
            Tess_InstantQuad(RB_BindPlainProgram(trImages.whiteImage, std::nullopt), 323, y, 10, 10);
    });
    EXPECT_EQ(backEnd.pc.overDraw, 200);

    // The lower-case name must select GL_FRONT as well.
    RunCommands("set r_measureOverdraw 0; set r_drawBuffer gl_front");
    RunFrame(canvas, draw);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(glState.drawBuffer, GLenum{GL_FRONT});

    // The images begin with the default, white, black and red ones, in cells of 16 x 16 from the bottom left.
    RunCommands("set r_drawBuffer GL_FRONT_LEFT; set r_showImages 1");
    const Picture grid = canvas.DrawFrame(draw);
    // GL_FRONT_LEFT is not taken as a front buffer here but ends as GL_BACK.
    EXPECT_EQ(glState.drawBuffer, GLenum{GL_BACK});
    // The middle of the fourth cell, the red image; the picture's rows count from the top, so the
    // bottom row of cells is at HEIGHT - 8.
    EXPECT_EQ(grid.At(16 * 3 + 8, Canvas::HEIGHT - 8), RED);
    // This pixel lies in the first white square of draw, so black shows that the grid replaced the
    // drawing.
    EXPECT_EQ(grid.At(330, 5), BLACK);
    RunCommands("set r_drawBuffer GL_BACK; set r_showImages 0");
}

TEST(Frame, VisibilityResultsReturnOnlyForTheSameSquare) {
    Canvas canvas;
    // The squares differ in their last number alone, which is enough to drop a result.
    const visTestSquare_t square{{1, 2, 3}, 4, 5}, moved{{1, 2, 3}, 4, 6};
    tr.visTests[0] = {square, true, 0};
    tr.visTests[1] = {moved, true, 0};
    tr.visTests[2] = {square, false, 0};
    RunFrame(canvas, [&] {
        // Handles count from 1, so handle 1 answers visTests[0]. The third has the right square,
        // but its slot's flag is false, so it stays at 0 too.
        for (int handle : {1, 2, 3})
            R_FrameData().visTests[R_FrameData().numVisTests++] = {handle, square, false, 0.5};
    });
    EXPECT_EQ((std::array{tr.visTests[0].lastResult, tr.visTests[1].lastResult, tr.visTests[2].lastResult}),
              (std::array{0.5f, 0.0f, 0.0f}));
}

TEST(SceneCommands, GradingStripsOfEitherShapeFillTheirTable) {
    const auto strip = [](int width, int height) {
        std::vector<Rgba> texels;
        for (int i = 0; i < width * height; i++) {
            // Red and green count within a 16 x 16 tile and blue counts the tiles: in the tall
            // strip x = 3, y = 37 gives 3, 5, 2.
            const int x = i % width, y = i / width;
            texels.push_back({uint8_t(x % 16), uint8_t(y % 16), uint8_t(x / 16 + y / 16), 255});
        }
        return MakeTga(width, height, texels);
    };
    Canvas canvas({.files = {{"tall.tga", strip(16, 256)}, {"wide.tga", strip(256, 16)}, {"odd.tga", strip(32, 128)}}});
    // Only slots 1 and 3 get a usable strip. "odd" has the right number of texels, 4096, in the
    // wrong shape, slots 4 and -1 lie outside the four tables, and "absent" has no image.
    RunFrame(canvas, [] {
        for (const auto& [slot, name] :
             {std::pair{1, "tall"}, {3, "wide"}, {0, "odd"}, {4, "tall"}, {-1, "tall"}, {2, "absent"}})
            RE_SetColorGrading(slot, RE_RegisterShader(name, REGISTER_NO_PICMIP));
    });

    std::vector<Rgba> volume(16 * 16 * 64);
    GL_BindStorage(*trImages.colorGradeImage);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, volume.data());
    for (int i = 0; i < std::ssize(volume); i++) {
        // The tables lie behind each other, 4096 texels each. Slots 1 and 3 hold the strips'
        // values of 0 to 15; slots 0 and 2 keep the neutral ramp, where 15 * 17 = 255.
        const int step = i / 4096 % 2 ? 1 : 17;
        ASSERT_EQ(volume[i],
                  (Rgba{uint8_t(i % 16 * step), uint8_t(i / 16 % 16 * step), uint8_t(i / 256 % 16 * step), 255}))
            << i;
    }
}

TEST(SceneCommands, NegativeAndNonFiniteLightsAreLeftOutOfTheLightBuffer) {
    Canvas canvas;
    // Of these four lights only lights[1] may reach the buffer: two are negative and one has no
    // finite origin.
    const std::span lights = R_FrameData().lights.first(4);
    lights[0].negative = lights[2].negative = true;
    lights[3].origin = {0, std::numeric_limits<float>::quiet_NaN(), 0};
    trRefLight_t& spot = lights[1];
    spot.rlType = refLightType_t::PROJECTED;
    spot.origin = {1, 2, 3};
    spot.radius = 4;
    spot.color = {1, 0.5, 0};
    spot.intensity = 2;
    spot.target = {0, 0, 4};
    spot.up = {3, 0, 0};
    tr.refdef.lights = lights;
    RunFrame(canvas, [] { R_CommandList().Add(SetupLightsCommand{tr.refdef}); });

    std::array<float, 12> record;
    glBindBuffer(GL_UNIFORM_BUFFER, trBuffers.dlightUBO.Get());
    glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(record), record.data());
    EXPECT_EQ(backEnd.numTiledLights, 1);
    // Origin and radius come first, then the colour times intensity and a further 4 (1 * 2 * 4 =
    // 8), then 1 for a projected light. The target follows, and the cosine of the cone: 4 / sqrt(4
    // * 4 + 3 * 3) = 0.8, from the lengths of target and up.
    EXPECT_THAT(record,
                testing::Pointwise(testing::FloatEq(), {1.f, 2.f, 3.f, 4.f, 8.f, 4.f, 0.f, 1.f, 0.f, 0.f, 4.f, 0.8f}));
}

TEST(SceneCommands, AViewIsSetUpWithItsPortalAsTheNearPlane) {
    Canvas canvas;
    viewParms_t& view = tr.viewParms;
    view.viewportWidth = view.viewportHeight = view.scissorWidth = view.scissorHeight = 100;
    view.projectionMatrix = glm::perspective(PI / 2, 1.0f, 1.0f, 100.0f);
    view.portalLevel = 1;
    view.portalFrustum[FRUSTUM_NEAR] = cplane_t::Make({0.6f, 0, -0.8f}, -8);
    R_CommandList().Add(ClearBufferCommand{{tr.refdef, view}});
    // The matrix and framebuffer checked below are set when the command runs, not when it is
    // added.
    GLimp_AwaitRenderThread();

    EXPECT_NE(glState.currentFBO, nullptr);
    // Both points satisfy 0.6 x - 0.8 z = 8, as 0 + 8 and 2.4 + 5.6, so they lie on the portal. A
    // depth of -1 after the division is GL's near plane.
    for (const Vec4& onPortal : {Vec4(0, 0, -10, 1), Vec4(4, 2, -7, 1)}) {
        const Vec4 clip = glState.ProjectionMatrix() * onPortal;
        EXPECT_NEAR(clip.z / clip.w, -1, 1e-5);
    }

    // 2D drawing finds its own way back to the window.
    EXPECT_EQ(canvas
                  .DrawFrame([&] {
                      R_CommandList().Add(ClearBufferCommand{{tr.refdef, view}});
                      // x = 200 is outside the view's 100 x 100 viewport and scissor, so the
                      // square would be missing if 2D drawing kept them.
                      Fill({200, 10, 5, 5}, canvas.plain);
                  })
                  .Extent(WHITE),
              (Area{200, 10, 5, 5}));
}

} // namespace

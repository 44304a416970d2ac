/*
 * Plays small RoQ videos as material stages and checks the pixels that reach the screen. One
 * helper draws a single-frame video, a longer one and a missing one side by side, and runs both
 * with default settings and with r_smp on. The last test gives one broken video to many materials
 * and checks that a good video still plays afterwards.
 */
#include "canvas.h"
#include "common/format.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/image/video.h"
#include "support/images/image_files.h"
#include "support/images/roq_files.h"

namespace {

using namespace Testing;

void ShowEachNewFrameOnItsSurface(const RendererHost::Settings& settings) {
    const Bytes bars = EncodeRoQ("smptebars=s=64x48", 60);
    const Bytes barsFrame = DecodeRoQ(bars);
    Canvas canvas({.files = {{"video/red.roq", EncodeRoQ("color=c=red:s=32x32", 1)}, {"video/bars.roq", bars}},
                   .settings = settings},
                  {"{\nvideoMap red\n}", "{\nvideoMap bars\n}", "{\nvideoMap missing\n}"});
    auto draw = [&] {
        return canvas.DrawFrame([&] {
            Fill({0, 0, 64, 64}, canvas.materials[0]);
            Fill({100, 0, 64, 48}, canvas.materials[1]);
            Fill({200, 0, 64, 64}, canvas.materials[2]);
        });
    };

    // A video of one frame ends, and starts again, on every draw; its frame is shown before each restart.
    for (int i = 0; i < 3; i++) {
        const Picture picture = draw();
        EXPECT_TRUE(IsNear(picture.At(32, 32), RED, 3)) << "draw " << i;
        // Entry 1 is the bars video, the second material's. Its flag must be down once the draw
        // has shown the frame.
        EXPECT_FALSE(cinTable[1]->newFrame) << "draw " << i;
        for (auto [x, y] : {std::pair{4, 4}, {30, 20}, {60, 44}}) {
            // Four bytes a pixel in rows of 64: (30, 20) starts at byte (20 * 64 + 30) * 4 = 5240.
            const std::byte* pixel = &barsFrame[(y * 64 + x) * 4];
            const Rgb theirs{int(pixel[0]), int(pixel[1]), int(pixel[2])};
            EXPECT_TRUE(IsNear(picture.At(100 + x, y), theirs, 4)) << x << ',' << y;
        }
        EXPECT_FALSE(IsNear(picture.At(232, 32), RED, 60)) << "a missing video shows the default image";
    }

    // Either setting takes the video off its surface, and restoring the former value must bring it
    // back without loading anything again.
    for (auto [name, off] : {std::pair{"r_video_enabled", "0"}, {"r_nobind", "1"}}) {
        const std::string former = Cvar::GetValue(name);
        Cvar::SetValueForce(name, off);
        EXPECT_FALSE(IsNear(draw().At(32, 32), RED, 60)) << name;
        Cvar::SetValueForce(name, former);
        EXPECT_TRUE(IsNear(draw().At(32, 32), RED, 3)) << name;
    }
}

TEST(VideoStage, ShowsEachNewFrameOnItsSurface) {
    ShowEachNewFrameOnItsSurface({});
}

TEST(VideoStage, PlaysOnTheRenderThread) {
    ShowEachNewFrameOnItsSurface({{"r_smp", "1"}});
}

TEST(VideoStage, AVideoThatFailsKeepsItsSlotForItsName) {
    // Its first frame is 24 pixels wide, which is no multiple of 16.
    constexpr uint16_t INFO = 0x1001;
    const Bytes broken = Join({RoQFileHeader(), RoQChunk(INFO, 0, MakeBytes({24, 0, 16, 0, 8, 0, 4, 0}))});
    std::string script;
    // One material more than there are slots, so a slot for each would overfill the table.
    for (int i = 0; i <= MAX_IN_GAME_VIDEOS; i++)
        script += Str::Format("broken%d\n{\n{\nvideoMap broken\n}\n}\n", i);
    script += "red\n{\n{\nvideoMap red\n}\n}\n";
    Canvas canvas({.files = {{"video/broken.roq", broken},
                             {"video/red.roq", EncodeRoQ("color=c=red:s=32x32", 1)},
                             {"scripts/videos.shader", script}}});

    // Each material that shows the video asks for it by name after it has failed.
    for (int i = 0; i <= MAX_IN_GAME_VIDEOS; i++) {
        const int material = RE_RegisterShader(Str::Format("broken%d", i), 0);
        EXPECT_FALSE(IsNear(canvas.DrawFrame([&] { Fill({0, 0, 64, 64}, material); }).At(32, 32), RED, 60));
    }
    // All the materials share the failed video's one entry, and the single error line shows that
    // it is not opened again.
    EXPECT_EQ(cinTable.size(), 1u);
    EXPECT_EQ(canvas.Log().Count("error during ROQ video playback of video/broken.roq: invalid dimensions"), 1);

    const int red = RE_RegisterShader("red", 0);
    EXPECT_TRUE(IsNear(canvas.DrawFrame([&] { Fill({0, 0, 64, 64}, red); }).At(32, 32), RED, 3));
    // The failed video left room in the table, so a new name still gets a slot and plays.
    EXPECT_FALSE(canvas.Log().Contains("exceeded limit"));
}

} // namespace

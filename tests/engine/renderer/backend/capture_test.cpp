/*
 * Compares screenshots and video frames with what was really shown. The reference for screenshots
 * is the X root window, cropped to the game's window by an ImageMagick tool; the saved files are
 * decoded by another, so both sides arrive as raw RGB bytes and can be subtracted. The same check
 * runs with and without the render thread.
 */
#include <SDL_video.h>
#include <gmock/gmock.h>

#include "canvas.h"
#include "common/format.h"
#include "engine/filesystem/home_path.h"
#include "engine/renderer/gl/render_thread.h"
#include "support/child_process.h"

namespace {

using namespace Testing;

// A row of 333 pixels is 999 bytes, which is no multiple of 4, so a mistake in row padding shows.
const Canvas::Options ODD_WINDOW = {.settings = {{"r_customwidth", "333"}, {"r_customheight", "201"}}};

/// The RGB bytes that an ImageMagick tool makes of its arguments.
std::string Pixels(std::vector<std::string> command) {
    command.insert(command.end(), {"-depth", "8", "rgb:-"});
    ChildProcess tool({.command = command});
    EXPECT_EQ(tool.Wait(), 0);
    return tool.Output();
}

double MeanDifference(const std::string& a, const std::string& b) {
    // Pictures of different sizes, or of none, are infinitely far apart, so no tolerance lets them
    // pass.
    if (a.size() != b.size() || a.empty())
        return INFINITY;
    double sum = 0;
    // Without the casts, where char is signed, 127 and 128 would be 255 apart instead of 1.
    for (size_t i = 0; i < a.size(); i++)
        sum += std::abs(uint8_t(a[i]) - uint8_t(b[i]));
    return sum / a.size();
}

void DrawScene(const Canvas& canvas) {
    RE_StretchPicGradient(0, 0, 333, 201, 0, 0, 1, 1, canvas.quarters, Color::MdGrey, 0);
    RE_RotatedPic(100, 50, 90, 60, 0, 0, 1, 1, canvas.quarters, 20);
}

void ExpectScreenshotsToMatchTheScreen(Canvas& canvas) {
    // They are asked for before the frame begins, and the list is flushed before anything is drawn.
    RunCommands("screenshotTGA a; screenshotPNG a; screenshotJPEG a");
    canvas.DrawFrame([&] {
        // Waiting lets the queued commands run, so a screenshot taken too early would already be
        // in the log.
        GLimp_AwaitRenderThread();
        EXPECT_FALSE(canvas.Log().Contains("Wrote"));
        DrawScene(canvas);
    });

    int x = 0, y = 0;
    SDL_GetWindowPosition(Canvas::inputWindow, &x, &y);
    const std::string screen = Pixels({"import", "-window", "root", "-crop", Str::Format("333x201+%d+%d", x, y)});
    // TGA and PNG lose nothing and must match exactly; JPEG may be off by 2 of 255 on average.
    for (const auto& [extension, tolerance] : {std::pair{"tga", 0}, {"png", 0}, {"jpg", 2}}) {
        const std::string name = Str::Format("screenshots/graventhorpe-a.%s", extension);
        const std::string saved = Pixels({"convert", canvas.files.Home().Path(name), "-auto-orient"});
        EXPECT_LE(MeanDifference(saved, screen), tolerance) << name;
        EXPECT_TRUE(canvas.Log().Contains("Wrote " + name));
    }
}

TEST(Screenshot, MatchesTheScreen) {
    Canvas canvas(ODD_WINDOW);
    ExpectScreenshotsToMatchTheScreen(canvas);
}

TEST(Screenshot, MatchesTheScreenFromTheRenderThread) {
    Canvas::Options options = ODD_WINDOW;
    options.settings["r_smp"] = "1";
    Canvas canvas(options);
    ExpectScreenshotsToMatchTheScreen(canvas);
}

TEST(Screenshot, NamesAndFailures) {
    EXPECT_EQ(RunCommands("screenshot"), "ScreenshotCmd: renderer not initialized");

    // A window so small that its JPEG is longer than its pixels.
    Canvas canvas({.settings = {{"r_customwidth", "8"}, {"r_customheight", "8"}}});
    EXPECT_THAT(RunCommands("screenshot a b"), testing::HasSubstr("[name]"));
    RunCommands("screenshot; screenshotJPEG; screenshotPNG /../../escape");
    canvas.DrawFrame([] {});

    const auto numbered = testing::MatchesRegex("graventhorpe_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}_00[01]\\.jpg");
    // Both commands without a name write JPEG, and the final number keeps names from the same
    // second apart.
    EXPECT_THAT(FS::HomePath::ListFiles("screenshots"), testing::ElementsAre(numbered, numbered));
    EXPECT_EQ(canvas.Log().Count("Wrote"), 2);
    EXPECT_EQ(canvas.Log().Count("Failed to write file 'screenshots/graventhorpe-/../../escape.png'"), 1);
}

TEST(Screenshot, VideoFramesArePaddedRowsOrJpeg) {
    Canvas canvas(ODD_WINDOW);
    const Picture picture = canvas.DrawFrame([&] { DrawScene(canvas); });
    // The 999 bytes of each row are padded to 1000.
    EXPECT_EQ(Canvas::videoFrame.size(), 1000 * 201u);

    canvas.re.BeginFrame();
    canvas.re.TakeVideoFrame(333, 201, true);
    DrawScene(canvas);
    canvas.re.EndFrame(nullptr, nullptr);
    // The same scene drawn again as a JPEG frame is compared with the first picture, again with a
    // tolerance of 2.
    canvas.files.Home().Write("frame.jpg", AsText(Canvas::videoFrame));
    picture.Save(canvas.files.Home().Path("frame.png"));
    EXPECT_LE(MeanDifference(Pixels({"convert", canvas.files.Home().Path("frame.jpg")}),
                             Pixels({"convert", canvas.files.Home().Path("frame.png")})),
              2);
}

} // namespace

/*
 * Checks from outside that the engine's renderer starts, restarts and fails as it should, by log
 * lines and by screenshots. Screenshot sends the command, waits for the log to name the file and
 * reads it from the engine's home; PngSize then takes the dimensions from its header. A finished
 * screenshot also shows that the engine still draws after a restart, a drop or a failed audio
 * start.
 */
#include <gmock/gmock.h>

#include <cstdint>

#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

namespace {

/// The width and height in a PNG's header.
std::pair<uint32_t, uint32_t> PngSize(const std::string& file) {
    const auto word = [&](size_t at) {
        uint32_t value = 0;
        // PNG numbers are big-endian: the bytes 0, 0, 1, 64 give 1 << 8 | 64 = 320. Without the
        // cast, a byte above 127 could be sign-extended over the higher bits.
        for (size_t i = at; i < at + 4; i++)
            value = value << 8 | static_cast<uint8_t>(file.at(i));
        return value;
    };
    EXPECT_EQ(file.substr(1, 3), "PNG");
    // The signature takes 8 bytes and the length and type of the first chunk 8 more, so the width
    // starts at 16.
    return {word(16), word(20)};
}

/// Takes a screenshot, and returns the file once it has been written.
std::string Screenshot(Engine& engine, const std::string& name) {
    engine.Send("screenshotPNG " + name);
    engine.WaitFor("Wrote screenshots/graventhorpe-" + name + ".png");
    return engine.Home().Read("screenshots/graventhorpe-" + name + ".png");
}

} // namespace

TEST(RendererStart, OpensAtStartAndIsDrawnEveryFrame) {
    Engine engine;
    engine.WaitFor("Calling GetRefAPI…");
    EXPECT_THAT(engine.Run("gfxinfo"), HasSubstr("GL_RENDERER: llvmpipe"));
    EXPECT_EQ(PngSize(Screenshot(engine, "start")), std::pair(320u, 240u));
    EXPECT_THAT(engine.Log(), Not(HasSubstr("Couldn't initialize the audio subsystem.")));
}

TEST(RendererStart, RestartsWithItsNewSettings) {
    Engine engine;
    engine.Run("r_customwidth 200; r_customheight 100; vid_restart");
    EXPECT_EQ(PngSize(Screenshot(engine, "video")), std::pair(200u, 100u));

    engine.Run("snd_restart");
    EXPECT_EQ(PngSize(Screenshot(engine, "sound")), std::pair(200u, 100u));
    const std::string log = engine.Log();
    EXPECT_THAT(log, Not(HasSubstr("Couldn't initialize the audio subsystem.")));
    // Differing first and last positions mean at least two occurrences; a line never logged fails
    // too, as both are npos.
    for (const char* restarted : {"Calling GetRefAPI…", "SDL_Init( SDL_INIT_VIDEO )", "Loaded cgame VM module"})
        EXPECT_NE(log.find(restarted), log.rfind(restarted)) << restarted;
}

TEST(RendererStart, ADropRestartsItInTheSameWindow) {
    Engine engine;
    engine.Run("injectFault drop");
    EXPECT_EQ(PngSize(Screenshot(engine, "dropped")), std::pair(320u, 240u));
    const std::string log = engine.Log();
    for (const char* restarted : {"Calling GetRefAPI…", "Loaded cgame VM module"})
        EXPECT_NE(log.find(restarted), log.rfind(restarted)) << restarted;
    // Unlike vid_restart, a drop must not log this a second time.
    EXPECT_EQ(log.find("SDL_Init( SDL_INIT_VIDEO )"), log.rfind("SDL_Init( SDL_INIT_VIDEO )"));
}

TEST(RendererStart, TheConsoleFontChangesWithTheNextStartAndMayBeMissing) {
    Engine engine;
    // The new value alone loads nothing: the missing file is reported only once vid_restart runs.
    EXPECT_THAT(engine.Run("cl_consoleFont fonts/missing.ttf"), Not(HasSubstr("not found")));
    engine.Send("vid_restart");
    engine.WaitFor("Font file 'fonts/missing.ttf' not found");
    Screenshot(engine, "font");
}

TEST(RendererStart, WithoutADisplayTheEngineCannotRun) {
    Engine engine({.environment = {{"DISPLAY", ":65000"}}});
    EXPECT_EQ(engine.Wait(), 1);
    EXPECT_THAT(engine.Log(), HasSubstr("SDL_Init( SDL_INIT_VIDEO ) failed"));
}

TEST(AudioStart, AFailedStartIsOnlyAWarning) {
    Engine engine({.environment = {{"ALSOFT_DRIVERS", "none"}}});
    engine.WaitFor("Couldn't initialize the audio subsystem.");
    Screenshot(engine, "silent");
}

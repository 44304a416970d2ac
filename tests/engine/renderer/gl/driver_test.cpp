/*
 * Brings the renderer up under chosen settings and driver environments and checks which context,
 * extensions and window come out. A table of starts feeds one parameterised test that runs each
 * row in its own process, while the later tests drive a host through Start and Restart and compare
 * what it leaves behind. The results are read from the log, from glConfig and glConfig2, and from
 * SDL's own view of the window. The second argument of Restart decides whether the window is made
 * anew, and several tests rest on that difference.
 */
#include <SDL_events.h>
#include <gtest/gtest.h>

#include "common/scope_exit.h"
#include "common/text.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/object.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/gl/video.h"
#include "engine/sys/window/video_modes.h"
#include "support/child_process.h"
#include "support/death_tests.h"
#include "support/own_process.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::RendererHost;
using Testing::RunCommands;
using Settings = RendererHost::Settings;

const Settings GL_21 = {{"MESA_GL_VERSION_OVERRIDE", "2.1"}, {"MESA_GLSL_VERSION_OVERRIDE", "120"}};

// The settings come by value, so GL_21 itself stays as it is and calls can be nested: the OldAti
// row adds a vendor and then a renderer to the same base. A name that is already there gets the
// new value.
Settings With(Settings settings, const char* name, const char* value) {
    settings[name] = value;
    return settings;
}

/// The driver reads its environment once, and the renderer keeps the configuration that it found first, so each of
/// these runs in a process of its own.
struct Start {
    // Serves only to tell the rows apart in the output, through PrintTo.
    const char* name;
    // Console variables for the host, whereas `environment` holds variables that the driver reads
    // from the process.
    Settings settings;
    Settings environment;
    // Fragments that must each occur somewhere in the log. Their order is not checked.
    std::vector<const char*> lines;
};

// GoogleTest finds this by the namespace of its argument, so it has to stay beside Start. Without
// it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const Start& start, std::ostream* out) {
    *out << start.name;
}

class DriverStart : public testing::TestWithParam<Start> {};

// The lambda can do without a capture because GetParam is static. The log is checked first, then a
// round trip through a texture shows that the context also draws.
TEST_P(DriverStart, ReportsWhatItGotAndCanRenderToATexture) {
    Testing::InOwnProcess([] {
        RendererHost host({.settings = GetParam().settings, .environment = GetParam().environment});
        for (const char* line : GetParam().lines)
            EXPECT_TRUE(host.Log().Contains(line)) << line << " is not in:\n" << host.Log().Text();

        // The texture gets storage but no content, so the pixel read back below can only be right
        // if the clear reached it.
        const auto texture = GL::Texture::Create();
        GL_BindTexture(GL_TEXTURE_2D, texture.Get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        const auto framebuffer = GL::Framebuffer::Create();
        // Framebuffer calls go through the shim because the ExtFramebuffers row takes
        // GL_ARB_framebuffer_object away and the renderer then works with the EXT functions.
        GL_fboShim.BindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
        GL_fboShim.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Get(), 0);
        // In eight bits a channel, 1 is stored as 255 and 0 as 0, so this green must come back as
        // exactly 0, 255, 0, 255.
        GL_ClearColor({0, 1, 0, 1});
        glClear(GL_COLOR_BUFFER_BIT);
        std::array<uint8_t, 4> pixel{};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        EXPECT_EQ(pixel, (std::array<uint8_t, 4>{0, 255, 0, 255}));
    });
}

// GL_21 has to be defined above, as objects in one source file are initialised in order. Version
// numbers that depend on the installed driver are cut short, so "OpenGL 4." fits whichever 4.x is
// the highest. In CoreRequestGetsAnOlderContext the word "core" in the context's name is what was
// requested; the line after it tells that a compatibility profile was provided.
const Start STARTS[] = {
    {"Preferred",
     {},
     {},
     {"Using preferred context - 24-bit OpenGL 3.2 core", "is not the same as requested 3.2 version",
      "Using an OpenGL core profile.", "hardware vendor: Software rasterizer", "driver vendor: Mesa",
      "...using required extension GL_EXT_texture_compression_s3tc.",
      "...ignoring optional extension GL_ARB_debug_output.", "...missing optional extension GL_ARB_bindless_texture."}},
    {"Custom",
     {{"r_glMajorVersion", "4"}, {"r_glMinorVersion", "3"}, {"r_glExtendedValidation", "1"}},
     {},
     {"Highest available context: 24-bit OpenGL 4.", "Using custom context - 24-bit OpenGL 4.3 core",
      "requested: 4.3, highest: 4."}},
    {"CustomRefused",
     {{"r_glMajorVersion", "4"}, {"r_glMinorVersion", "9"}},
     {},
     {"Failed to initialize custom context - 24-bit OpenGL 4.9 core", "Using preferred context"}},
    {"Compatibility",
     {{"r_glProfile", "compat"}},
     {},
     {"Using an OpenGL compatibility profile.", "required extension GL_ARB_fragment_program",
      "GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB"}},
    {"Version21",
     {},
     GL_21,
     {"Using preferred context - 24-bit OpenGL 2.1 compatibility", "OpenGL 2.x mode", "language version 120",
      "Detected graphics driver class 'integrated'"}},
    {"CoreRequestGetsAnOlderContext",
     {{"r_glProfile", "core"}},
     GL_21,
     {"Using custom context - 24-bit OpenGL 2.1 core",
      "Provided OpenGL compatibility profile is not the same as requested core profile."}},
    {"ExtFramebuffers",
     {},
     With(GL_21, "MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object"),
     {"...missing optional extension GL_ARB_framebuffer_object.", "using EXT_framebuffer_object with"}},
    {"OldAti",
     {},
     With(With(GL_21, "force_gl_vendor", "AMD"), "force_gl_renderer", "ATI RV370"),
     {"Detected graphics hardware class 'ATI R300'", "with ATI RV370 hardware", "Missing half-float vertex format.",
      "Missing GL_RGBA16 with GL_FRAMEBUFFER_BLEND."}},
    {"Intel", {}, {{"force_gl_vendor", "Intel"}}, {"hardware vendor: Intel", "using first vertex convention."}},
    {"ForcedClasses",
     {{"r_glForceDriver", "StandAlone"}, {"r_glForceHardware", "R300"}},
     {},
     {"User has forced graphics driver class 'stand-alone'", "Using ATI R300 approximations."}},
};

INSTANTIATE_TEST_SUITE_P(GL, DriverStart, testing::ValuesIn(STARTS));

// Each statement runs in a child process, which must exit with code 1 and write the message to its
// error output. The setenv is part of the statement, so a variable set for one case never reaches
// the parent or the next case. The messages are regular expressions: the dots around
// SDL_INIT_VIDEO stand for any character, which avoids escaping.
TEST(DriverDeathTest, ADriverThatCannotCarryTheRendererIsFatal) {
    const struct {
        const char *variable, *value, *message;
    } cases[] = {
        {"MESA_GL_VERSION_OVERRIDE", "2.0", "OpenGL 2.0 is too old.\n\nYou need a graphic card"},
        {"MESA_EXTENSION_OVERRIDE", "-GL_EXT_texture_compression_s3tc",
         "Missing required extension GL_EXT_texture_compression_s3tc."},
        {"DISPLAY", "", "SDL_Init. SDL_INIT_VIDEO . failed"},
    };
    const Testing::ThreadsafeDeathTests freshProcesses;
    // The host is not started here, because the start has to happen inside the child, after the
    // variable is set.
    RendererHost host({.start = false});
    for (const auto& c : cases)
        EXPECT_EXIT((setenv(c.variable, c.value, true), host.Start()), testing::ExitedWithCode(1), c.message);
}

// The default host gets a core context, so the version labels looked up in glxinfo's output are
// those of the core profile.
TEST(Driver, GfxInfoAgreesWithGlxinfo) {
    RendererHost host;
    const std::string ours = RunCommands("gfxinfo");
    const std::string theirs = Testing::Shell("glxinfo -l");
    // Gives the rest of the line after the first occurrence of the label, so "GL_VENDOR: Mesa"
    // gives "Mesa". A label that is absent makes substr throw, which fails the test instead of
    // letting two empty values agree.
    const auto valueAfter = [](std::string_view text, std::string_view label) {
        std::string_view rest = text.substr(text.find(label)).substr(label.size());
        return Str::TakeUntil(rest, '\n');
    };

    for (auto [ourLabel, theirLabel] : {
             std::pair{"GL_VENDOR: ", "OpenGL vendor string: "},
             {"GL_RENDERER: ", "OpenGL renderer string: "},
             {"GL_VERSION: ", "OpenGL core profile version string: "},
             {"GL_SHADING_LANGUAGE_VERSION: ", "core profile shading language version string: "},
             {"GL_MAX_TEXTURE_SIZE: ", "GL_MAX_TEXTURE_SIZE = "},
             {"GL_MAX_3D_TEXTURE_SIZE: ", "GL_MAX_3D_TEXTURE_SIZE = "},
             {"GL_MAX_RENDERBUFFER_SIZE: ", "GL_MAX_RENDERBUFFER_SIZE = "},
         })
        EXPECT_EQ(valueAfter(ours, ourLabel), valueAfter(theirs, theirLabel));

    // The comma that follows a name in glxinfo's list keeps a missing extension from matching the
    // beginning of a longer name.
    for (std::string_view missing : Str::Split(glConfig2.glMissingExtensionsString, ' '))
        EXPECT_EQ(theirs.find(std::string(missing) + ','), theirs.npos) << missing;
}

// The compatibility profile is asked for because it brings in GL_ARB_fragment_program, which the
// list expected below contains.
TEST(Driver, EachExtensionSettingSwitchesItsExtensionOffAtTheNextWindow) {
    RendererHost host({.settings = {{"r_glProfile", "compat"}}});
    // A copy, since the restarts below write over glConfig2.
    const glconfig2_t before = glConfig2;
    EXPECT_EQ(before.textureAnisotropy, 4);

    Settings off = {{"r_ext_texture_float", "0"}, {"r_ext_texture_rg", "0"}, {"r_ext_draw_buffers", "0"}};
    // The setting's name follows from the extension's: GL_ARB_sync loses its first three
    // characters and becomes r_arb_sync. Extensions without such a setting are passed over and
    // stay enabled.
    for (std::string_view extension : Str::Split(before.glEnabledExtensionsString, ' ')) {
        const std::string setting = "r_" + Str::ToLower(extension.substr(3));
        if (Cvar::GetFlags(setting))
            off[setting] = "0";
    }
    // This restart keeps the window, so the extensions found when it opened still count although
    // their settings are now 0.
    host.Restart(off);
    EXPECT_TRUE(glConfig2.syncAvailable);

    host.Restart({}, true);
    EXPECT_EQ(glConfig2.glEnabledExtensionsString,
              "GL_ARB_fragment_program GL_EXT_texture_compression_s3tc GL_ARB_texture_compression_rgtc "
              "GL_EXT_framebuffer_object GL_EXT_framebuffer_blit GL_ARB_get_program_binary");
    // An extension that is switched off does not become a missing one: it only leaves the enabled
    // list.
    EXPECT_EQ(glConfig2.glMissingExtensionsString, before.glMissingExtensionsString);
    EXPECT_FALSE(glConfig2.syncAvailable || glConfig2.textureFloatAvailable || glConfig2.drawBuffersAvailable);
    EXPECT_EQ(glConfig2.textureAnisotropy, 0);
    EXPECT_EQ(glConfig2.rgba16BlendAvailable, -1);
}

// The overrides make the software driver present itself as this card, so none is needed. The first
// start leaves the variable unset, and the next one with a new window sets it and restarts SDL's
// video. The log is not cleared in between, so each count of 1 covers both starts.
TEST(Driver, R600GetsHyperZOffAndAFreshDriverFromTheSecondStart) {
    // What the renderer sets for the driver stays in the process when the host has gone.
    const ScopeExit forget([] { unsetenv("R600_HYPERZ"); });
    RendererHost host({.environment = {{"force_gl_vendor", "AMD"}, {"force_gl_renderer", "amd rv635 (DRM)"}}});
    EXPECT_EQ(getenv("R600_HYPERZ"), nullptr);

    host.Restart({}, true);
    EXPECT_STREQ(getenv("R600_HYPERZ"), "false");
    EXPECT_EQ(host.Log().Count("Found buggy Mesa driver with AMD RV635 card"), 1);
    EXPECT_EQ(host.Log().Count("...restarting SDL Video"), 1);
    EXPECT_EQ(glConfig.windowWidth, RendererHost::WIDTH);
}

TEST(Window, ModesGiveTheirSizesAndBadOnesFallBack) {
    // Where only the width is set, the height stays 240. Sizes that cannot be used, whether an
    // unknown mode, a width of 0 or a window too large to create, end at 640×480, the size of mode
    // 3.
    const struct {
        Settings settings;
        VideoSize size;
        const char* line;
    } cases[] = {
        {{{"r_customwidth", "333"}, {"r_displayIndex", "7"}}, {333, 240}, "'r_displayIndex' out of range (7 > 0)"},
        {{{"r_mode", "4"}}, {800, 600}, "...setting mode 4: 800×600"},
        {{{"r_mode", "-2"}}, {1280, 720}, "Available modes: '1280x720 '"},
        {{{"r_mode", "25"}}, {640, 480}, "Setting r_mode 25 failed, falling back on r_mode 3"},
        {{{"r_mode", "-1"}, {"r_customwidth", "0"}}, {640, 480}, "Invalid mode -1"},
        {{{"r_customwidth", "999999"}}, {640, 480}, "Failed to create window for preferred context"},
    };
    RendererHost host({.start = false});
    for (const auto& c : cases) {
        // Without this, a line logged for an earlier case could satisfy a later one.
        host.Log().Clear();
        host.Restart(c.settings, true);
        EXPECT_TRUE(host.Log().Contains(c.line)) << host.Log().Text();

        VideoSize actual;
        // SDL, glConfig and the custom size settings must all agree on the size, also after a
        // fallback: with r_mode 4, r_customwidth reads 800 afterwards.
        SDL_GetWindowSize(RendererHost::inputWindow, &actual.width, &actual.height);
        EXPECT_EQ(actual, c.size) << c.line;
        EXPECT_EQ((VideoSize{glConfig.windowWidth, glConfig.windowHeight}), c.size) << c.line;
        EXPECT_EQ((VideoSize{r_customwidth.Get(), r_customheight.Get()}), c.size) << c.line;
    }
}

TEST(Window, OpensFullscreenAndLeavesItAndIsMinimized) {
    // The window must not open before a window manager runs, since going fullscreen and minimizing
    // on X11 are requests to it. Openbox runs its startup command once it is up, so the echoed
    // word tells that it is ready. Its home is the host's directory, which keeps the user's own
    // configuration out.
    RendererHost host({.settings = {{"r_fullscreen", "on"}, {"r_mode", "-2"}}, .start = false});
    const Testing::ChildProcess manager(
        {.command = {"openbox", "--startup", "echo managing"}, .environment = {{"HOME", host.files.Home().Path()}}});
    ASSERT_TRUE(manager.WaitForOutput([](std::string_view text) { return text.find("managing") != text.npos; }));
    host.Start();
    EXPECT_TRUE(SDL_GetWindowFlags(RendererHost::inputWindow) & SDL_WINDOW_FULLSCREEN);

    RunCommands("r_fullscreen off");
    GLimp_ApplyWindowSettings();
    EXPECT_FALSE(SDL_GetWindowFlags(RendererHost::inputWindow) & SDL_WINDOW_FULLSCREEN);

    RunCommands("minimize");
    // The window manager answers later, and SDL changes the flags only as it handles events.
    // Unrelated events just lead to another round; the timeout bounds the wait for each event, and
    // running into it fails the test.
    while (!(SDL_GetWindowFlags(RendererHost::inputWindow) & SDL_WINDOW_MINIMIZED)) {
        SDL_Event event;
        ASSERT_TRUE(SDL_WaitEventTimeout(&event, Testing::ChildProcess::TIMEOUT_SECONDS * 1000));
    }
}

TEST(Window, FollowsItsSettingsWhileOpen) {
    RendererHost host({.settings = {{"r_allowResize", "1"}}});
    // Other flags, such as the one for OpenGL, are masked out so that the comparisons can be
    // exact.
    const auto flags = [] {
        return SDL_GetWindowFlags(RendererHost::inputWindow) &
               (SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS);
    };
    EXPECT_EQ(flags(), SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    EXPECT_EQ(Cvar::GetValue("r_sdlDriver"), "x11");

    RunCommands("r_noBorder on");
    GLimp_ApplyWindowSettings();
    EXPECT_EQ(flags(), SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS);
}

} // namespace

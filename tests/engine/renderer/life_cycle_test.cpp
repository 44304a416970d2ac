/*
 * Starts and stops the renderer through RendererHost and checks what outlives each kind of
 * shutdown. The flag given to Stop or Shutdown decides the fate of the window: false keeps it for
 * the next start, while true gives it up, and is also used to clean up after a failed start before
 * trying again.
 */
#include <gtest/gtest.h>

#include "engine/core/command.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::RendererHost;

TEST(RendererLifeCycle, ARestartKeepsTheWindowUnlessToldOtherwise) {
    RendererHost host({.start = false});
    glconfig_t config{};
    glconfig2_t config2;
    ASSERT_TRUE(host.re.BeginRegistration(config, config2));
    EXPECT_EQ(config.windowHeight, RendererHost::HEIGHT);
    EXPECT_EQ(config2.glExtensionsString, glConfig2.glExtensionsString);
    EXPECT_TRUE(Testing::RunCommands("listModes").starts_with("Mode 0 :  320x240\nMode 1 :  400x300\n"));
    host.re.EndRegistration();

    host.Stop(false);
    EXPECT_EQ(Cmd::FindCommand("gfxinfo"), nullptr);
    EXPECT_NE(RendererHost::inputWindow, nullptr);
    host.Start();
    // The counts span both starts: one display setup but two driver reports show that the second
    // start took over the existing window.
    EXPECT_EQ(host.Log().Count("Initializing OpenGL display"), 1);
    EXPECT_EQ(host.Log().Count("GL_VENDOR: "), 2);

    host.re.Shutdown(true);
    EXPECT_EQ(RendererHost::inputWindow, nullptr);
    EXPECT_EQ(glConfig.windowWidth, 0);
    EXPECT_EQ(glConfig2.driverVendor, config2.driverVendor);
}

TEST(RendererLifeCycle, AStartWithoutAnyWindowFailsAndCanBeTriedAgain) {
    RendererHost host({.start = false});
    setenv("SDL_VIDEODRIVER", "dummy", true);
    glconfig_t config{};
    glconfig2_t config2;
    EXPECT_FALSE(host.re.BeginRegistration(config, config2));
    EXPECT_TRUE(host.Log().Contains("GLimp: Could not set mode 3"));
    host.re.Shutdown(true);

    setenv("SDL_VIDEODRIVER", "x11", true);
    EXPECT_TRUE(host.re.BeginRegistration(config, config2));
}

} // namespace

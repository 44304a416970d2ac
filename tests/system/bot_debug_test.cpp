/*
 * Turns on three renderer overlays with two bots in the map, runs game.drawBots twice with frames
 * after each, and then searches the log for errors.
 */
#include <gmock/gmock.h>

#include "system/harness/engine.h"

namespace {

using Testing::Engine;
using testing::HasSubstr;
using testing::Not;

TEST(BotDebug, TheGameDrawsItsBotsOverTheOverlaysWithoutAnError) {
    Engine engine({.arguments = {"+devmap", "yard"}});
    engine.WaitFor("Entered yard");
    engine.Run("set r_debugSurface 1; set r_showEntityTransforms 1; set r_showBspNodes 1; game.bots 2");
    engine.WaitFor("Bot2");
    engine.Run("game.drawBots");
    engine.WaitFrames(5);
    engine.Run("game.drawBots");
    engine.WaitFrames(2);

    // Reading the log after the last frames lets one check cover both runs.
    const std::string log = engine.Log();
    EXPECT_THAT(log, Not(HasSubstr("OpenGL error")));
    EXPECT_THAT(log, Not(HasSubstr("bot debug draw")));
    EXPECT_THAT(log, Not(HasSubstr("Unexpected end of message")));
}

} // namespace

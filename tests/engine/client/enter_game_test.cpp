/*
 * Calls CL_DownloadsComplete and CL_MapLoading on client state set up by hand and checks the state
 * they leave. That state is global, so the fixture clears it before and after each test.
 */
#include "engine/client/enter_game.h"

#include <gtest/gtest.h>

#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "support/core/cvar_guard.h"

namespace {

struct EnterGame : testing::Test {
    EnterGame() {
        Com_RegisterFrameCvars();
        Cvar_Set("cl_running", "1");
        CL_ClearState();
        CL_ClearConnection();
        cls = {};
    }
    /// The client is left as a process starts it.
    ~EnterGame() override {
        clientHooks = {};
        CL_ClearState();
        CL_ClearConnection();
        cls = {};
    }

    Testing::CvarGuard cvars;
};

// The event loop hook captures nothing, so what it saw is kept outside the test.
ConnectionState seenWhileShowing;

} // namespace

TEST_F(EnterGame, ShowsThatTheMapLoadsAndStopsIfTheConnectionEndsMeanwhile) {
    cls.state = ConnectionState::CONNECTED;
    // The hook runs while the loading state is being shown. Ending the connection there means that
    // the state must be looked at again before the cgame is started.
    clientHooks.eventLoop = [] {
        seenWhileShowing = cls.state;
        cls.state = ConnectionState::DISCONNECTED;
    };
    CL_DownloadsComplete();
    EXPECT_EQ(seenWhileShowing, ConnectionState::LOADING);
    EXPECT_EQ(cls.state, ConnectionState::DISCONNECTED);
    EXPECT_FALSE(cls.cgameStarted);
}

TEST_F(EnterGame, APlayerOfTheLocalServerWaitsForItsNewLevel) {
    cls.state = ConnectionState::ACTIVE;
    cls.servername = "LoopBack";
    cl.gameState[5] = "old level";
    clc.serverMessage = "old news";
    CL_MapLoading();
    EXPECT_EQ(cls.state, ConnectionState::CONNECTED);
    EXPECT_EQ(cl.gameState[5], "");
    EXPECT_EQ(clc.serverMessage, "");
    EXPECT_EQ(clc.lastPacketSentTime, -9999);
}

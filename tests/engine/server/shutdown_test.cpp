/*
 * Checks that SV_Shutdown completes its clean-up even when building the last snapshot for a client
 * drops, and that calling it again has no effect.
 */
#include <gtest/gtest.h>

#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/network/delta.h"
#include "engine/server/cvars.h"
#include "engine/server/game_data.h"
#include "engine/server/server.h"
#include "engine/server/state.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"

TEST(Shutdown, FinishesWhenTheFinalMessagesDrop) {
    const Testing::CvarGuard cvars;
    SV_Setup();
    Cvar::SetValue("net_enabled", "0");
    Com_RegisterFrameCvars();
    // SV_Shutdown does its work only while the server counts as running, and no map was started
    // here to set this.
    Cvar::SetValueForce("sv_running", "1");
    MSG_InitNetcodeTables({{"time", 112, 32}}, 600);

    // Player records too small for a player state: building the final snapshot drops.
    std::vector<std::byte> region(GameDataSize(sizeof(sharedEntity_t), 8, 1));
    svs.clients = std::vector<client_t>(1);
    svs.snapshotEntityRing.assign(2048, entityState_t{});
    sv.lastSnapshot.assign(MAX_GENTITIES, 0);
    gameData.Locate(region, 1, sizeof(sharedEntity_t), 8, 1);
    client_t& client = svs.clients[0];
    client.state = CS_ACTIVE;
    client.hasEntity = true;
    client.netchan.remoteAddress = {.type = NETADR_IP, .ip = {192, 0, 2, 1}};

    Testing::LogCapture log;
    SV_Shutdown("going");
    // The logged text proves that the drop was reached. The checks after it show that the later
    // steps ran all the same: the server is marked as stopped and its clients are gone.
    EXPECT_TRUE(log.Contains("player records of 8 bytes are too small")) << log.Text();
    EXPECT_FALSE(SV_Running());
    EXPECT_TRUE(svs.clients.empty());
    SV_Shutdown("again");
    EXPECT_EQ(log.Count("Server Shutdown"), 1) << "a second shutdown does nothing";
}

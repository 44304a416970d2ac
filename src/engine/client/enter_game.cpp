#include "engine/client/enter_game.h"

#include "common/errors.h"
#include "common/text.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/client_packet.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/console/console.h"
#include "engine/client/hunk_users.h"
#include "engine/client/screen.h"
#include "engine/core/frame_state.h"

ClientHooks clientHooks;

namespace {

/// So that the server hears at once that we have the map, though some are lost.
constexpr int ENTRY_PACKETS = 3;

constexpr std::string_view LOCAL_SERVER = "loopback";

/// The new level of the server that we play on comes with a new game state.
void AwaitNewLevel() {
    cls.state = ConnectionState::CONNECTED;
    clc.serverMessage.clear();
    for (std::string& configString : cl.gameState)
        configString.clear();
    clc.lastPacketSentTime = -9999;
    SCR_UpdateScreen();
}

void JoinLocalServer() {
    // Not CL_Disconnect(true): the map command has just chosen whether the new game allows cheats.
    try {
        CL_Disconnect(false);
    } catch (const Sys::DropErr& err) {
        Sys::Error("CL_Disconnect error during map load: %s", err.message);
    }
    cls.servername = LOCAL_SERVER;
    cls.reconnectCmd.clear();
    cls.state = ConnectionState::CHALLENGING;
    cls.keyCatchers = 0;
    SCR_UpdateScreen();
    clc.connectTime = -RETRANSMIT_TIMEOUT;
    NET_StringToAdr(LOCAL_SERVER, clc.serverAddress);
    CL_CheckForResend();
}

} // namespace

void CL_DownloadsComplete() {
    cls.state = ConnectionState::LOADING;
    clientHooks.eventLoop();
    if (cls.state != ConnectionState::LOADING)
        return;

    CL_ShutdownAll();
    CL_StartHunkUsers();
    cls.cgameStarted = true;
    CL_InitCGame();
    for (int i = 0; i < ENTRY_PACKETS; i++)
        CL_WritePacket();
}

void CL_MapLoading() {
    if (!com_cl_running || com_cl_running->intValue == 0)
        return;
    Con_Close();
    cls.keyCatchers = 0;
    if (cls.state >= ConnectionState::CONNECTED && Str::IsIEqual(cls.servername, LOCAL_SERVER))
        AwaitNewLevel();
    else
        JoinLocalServer();
}

/*
 * Takes the client out of a game, or out of connecting to one, and back to the menu. CL_Disconnect
 * tells the server first, while the connection still stands, then closes the video and demo files,
 * clears the client's state, returns to the base pak and restarts the menu. The state on entry is
 * kept in a local, because it decides both whether the server is told and whether the menu
 * restarts.
 */
#include "common/text.h"
#include "engine/audio/audio.h"
#include "engine/client/avi.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/client_packet.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/demo_record.h"
#include "engine/client/downloads.h"
#include "engine/client/mumble_link.h"
#include "engine/client/re.h"
#include "engine/client/system_info.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/core/log.h"
#include "engine/filesystem/handles.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_sets.h"

namespace {

/// So that the server hears of it though some are lost.
constexpr int DISCONNECT_PACKETS = 3;

/// Brings back the menu of a module that was in a game, or on its way to one.
void RestartMenu(ConnectionState previous) {
    // A module that was only showing the menu keeps running as it is.
    if (!cgvm.IsActive() || previous < ConnectionState::CONNECTING)
        return;
    CL_ShutdownCGame();
    cgvm.Start();
    cgvm.CGameRocketInit();
}

void Unlink() {
    if (cl_useMumble->intValue == 0 || !lm.IsOpen())
        return;
    Log::Notice("Mumble: Unlinking from Mumble application");
    lm.Close();
}

} // namespace

void CL_TellServerOfDisconnect() {
    CL_QueueReliableCommand("disconnect");
    for (int i = 0; i < DISCONNECT_PACKETS; i++)
        CL_WritePacket();
}

void CL_Disconnect(bool resetCheats) {
    // Without a running client nothing below happens, and cls.state stays as it was.
    if (!com_cl_running || com_cl_running->intValue == 0)
        return;

    const ConnectionState previous = cls.state;
    if (previous >= ConnectionState::CONNECTED)
        CL_TellServerOfDisconnect();
    Unlink();

    CL_CloseAVI();
    CL_StopRecord();
    // CL_StopRecord has set the handle of a recording to 0, so what is left here is the file of a
    // demo being played. It has to be closed before CL_ClearConnection.
    if (clc.demofile != 0)
        FS_FCloseFile(clc.demofile);
    if (resetCheats)
        Cvar::SetValueForce("sv_cheats", "1");

    CL_EndVisit();
    CL_ClearState();
    CL_ClearConnection();
    CL_ClearDownloads();

    // Comes after CL_ClearDownloads, which closes and deletes a partly fetched pak.
    FS::PakPath::ClearPaks();
    FS_LoadBasePak();

    // Set before the menu restarts, so that the module starts up with the client already
    // disconnected.
    cls.state = ConnectionState::DISCONNECTED;
    RestartMenu(previous);
    CL_OnTeamChanged(0);
}

#include "engine/client/start_up.h"

#include <cstdio>

#include "common/errors.h"
#include "common/scope_exit.h"
#include "engine/audio/audio.h"
#include "engine/client/avi.h"
#include "engine/client/buttons.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cl.h"
#include "engine/client/client_packet.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/console/console.h"
#include "engine/client/demo_record.h"
#include "engine/client/downloads.h"
#include "engine/client/enter_game.h"
#include "engine/client/http_download.h"
#include "engine/client/identity.h"
#include "engine/client/re.h"
#include "engine/client/screen.h"
#include "engine/core/command_buffer.h"
#include "engine/core/legacy_cvar.h"
#include "engine/core/log.h"
#include "engine/core/process.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/sys/input/bindings.h"

void CL_Setup() {
    Log::Notice("----- %s -----", "Client Initialization");
    CL_ClearState();
    cls.state = ConnectionState::DISCONNECTED;
    cls.realtime = 0;
    SCR_Init();
    Con_Init();
    CL_AddConnectionCommands();
    IN_AddButtonCommands();
    downloadHooks = {.closeConsole = Con_Close, .complete = CL_DownloadsComplete, .writePacket = CL_WritePacket};
    CL_LoadRSAKeys();
    Cmd::ExecuteCommandBuffer();
    Cvar_Set("cl_running", "1");
    Log::Notice("----- %s -----", "Client Initialization Complete");
}

namespace {

/// A server that cannot be told, or a menu that cannot come back, leaves the rest of the way down to run.
template <typename Step>
void LogDrops(Step step) {
    try {
        step();
    } catch (const Sys::DropErr& drop) {
        Log::Notice("Error during client shutdown: %s", drop.message);
    }
}

/// What a process that exits at once still owes to others: the server would otherwise keep the player until it
/// timed out, a recording or capture would be left unreadable, and half a pak would stay in the home path.
void StopClientQuickly() {
    CL_ShutdownCGame();
    if (cls.state >= ConnectionState::CONNECTED)
        LogDrops(CL_TellServerOfDisconnect);
    CL_StopRecord();
    CL_CloseAVI();
    DL_Shutdown();
    CL_ClearDownloads();
}

/// Everything that CL_Setup and the hunk users set up, torn down in turn. A quit has written the configuration and the
/// bindings by now; a fatal error writes neither.
void StopClientFully() {
    LogDrops([] { CL_Disconnect(true); });
    CL_ShutdownCGame();
    Audio::Shutdown();
    DL_Shutdown();
    if (re.Shutdown)
        re.Shutdown(true);
    re = {};
    cls.rendererStarted = cls.soundRegistered = false;
    SCR_Shutdown();
    Con_RemoveCommands();
    CL_RemoveConnectionCommands();
    IN_RemoveButtonCommands();
    Keyboard::ClearBindings();
    CL_ClearRSAKeys();
    Cvar_Set("cl_running", "0");
    CL_ClearState();
}

} // namespace

void CL_Shutdown() {
    static bool shuttingDown = false;
    Log::Debug("----- CL_Shutdown -----");
    if (shuttingDown) {
        std::puts("recursive shutdown");
        return;
    }
    const ScopedValue refusingAnother(shuttingDown, true);

    LogDrops(Sys::PedanticShutdown() ? StopClientFully : StopClientQuickly);
    // Whatever was left standing, the window layer shuts down next, and the render thread may still be drawing into
    // the window.
    GLimp_ShutdownRenderThread();
}

/*
 * Feeds a recorded file to the parser of server messages. CL_PlayDemo leaves the present game,
 * opens the file and reads until the client is primed; CL_ReadDemoToServerTime then reads on as
 * the time advances. Both go through CL_ReadDemoMessage, which leaves by the exception of
 * CL_DemoCompleted when the records end. The file handle and the message sequence are kept in clc,
 * whose handle recording uses as well.
 */
#include "engine/client/demo_playback.h"

#include "common/errors.h"
#include "common/text.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/console/console.h"
#include "engine/client/demo_file.h"
#include "engine/client/server_message.h"
#include "engine/core/clock.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/log.h"
#include "engine/filesystem/handles.h"
#include "engine/server/cvars.h"
#include "engine/server/server.h"

namespace {

/// The game time that a frame of a timed demo stands for.
constexpr int TIMEDEMO_FRAME_MSEC = 50;
constexpr size_t MAX_DEMO_NAME = 63;

/// Opens the first of the two protocols' files, or drops.
fileHandle_t OpenDemo(std::string_view name) {
    std::string path;
    for (int protocol : {OLD_DEMO_PROTOCOL, DEMO_PROTOCOL}) {
        const std::string extension = Str::Format(".dm_%d", protocol);
        // A name that already has the extension is not given it twice. "yard.dm_86" is tried first
        // as "demos/yard.dm_86.dm_85" and then as "demos/yard.dm_86".
        path = Str::IsISuffix(extension, name) ? Str::Format("demos/%s", name)
                                               : Str::Format("demos/%s%s", name, extension);
        fileHandle_t file = 0;
        if (FS_FOpenFileRead(path, &file) >= 0 && file)
            return file;
    }
    // `path` still holds the last try, so the message names the file of protocol 86.
    Sys::Drop("couldn't open %s", path);
}

/// Stops a local server before the demo's game state is read, so that its paks are the demo's own.
void StopLocalServer() {
    if (!sv_killserver)
        return;
    Cvar_Set("sv_killserver", "1");
    // Run here because the caller goes on to read the demo without returning to the main loop.
    SV_Frame(0);
}

// An error and the end of the file both count as 0 bytes, which CL_ReadDemoRecord takes for a
// short read.
size_t ReadDemoFile(std::span<std::byte> bytes) {
    const int read = FS_Read(bytes.data(), static_cast<int>(bytes.size()), clc.demofile);
    return read > 0 ? static_cast<size_t>(read) : 0;
}

bool ReadingHeader() {
    return cls.state >= ConnectionState::CONNECTED && cls.state < ConnectionState::PRIMED;
}

} // namespace

void CL_PlayDemo(std::string_view name) {
    StopLocalServer();
    CL_Disconnect(true);

    // Must follow CL_Disconnect, which closes the file in clc.demofile and clears the connection.
    clc.demofile = OpenDemo(name);
    clc.demoName = std::string(name.substr(0, MAX_DEMO_NAME));
    if (com_cl_running && com_cl_running->intValue)
        Con_Close();
    // Set by hand, as no server answers; the loop below would not run in the disconnected state.
    cls.state = ConnectionState::CONNECTED;
    clc.demoplaying = true;

    // A demo that ends too early cannot keep this loop going, since CL_ReadDemoMessage then
    // throws.
    while (ReadingHeader())
        CL_ReadDemoMessage();
    clc.firstDemoFrameSkipped = false;
}

void CL_ReadDemoMessage() {
    if (!clc.demofile)
        CL_DemoCompleted();
    MessageBuffer msg;
    // Starts from the present number, so that a header cut short within its first word leaves the
    // sequence unchanged.
    int32_t sequence = clc.serverMessageSequence;
    const DemoRecord record = CL_ReadDemoRecord(ReadDemoFile, sequence, msg);
    clc.serverMessageSequence = sequence;
    if (record == DemoRecord::TRUNCATED)
        Log::Notice("Demo file was truncated.");
    if (record != DemoRecord::MESSAGE)
        CL_DemoCompleted();

    clc.lastPacketTime = cls.realtime;
    CL_ParseServerMessage(msg);
}

void CL_DemoCompleted() {
    if (demo_timedemo.Get()) {
        const int elapsed = Sys::Milliseconds() - clc.timeDemoStart;
        if (elapsed > 0) {
            // With 100 frames in 2000 ms this prints "100 frames, 2.0s: 50.0 fps".
            Log::Notice("%i frames, %3.1fs: %3.1f fps", clc.timeDemoFrames, elapsed / 1000.0,
                        clc.timeDemoFrames * 1000.0 / elapsed);
        }
    }
    throw Sys::DropErr{false, "Demo completed"};
}

void CL_ReadDemoToServerTime() {
    if (demo_timedemo.Get()) {
        if (!clc.timeDemoStart)
            clc.timeDemoStart = Sys::Milliseconds();
        clc.timeDemoFrames++;
        // The game time follows the count of frames and not the clock: with a base of 10000, the
        // third frame is at 10150.
        cl.serverTime = clc.timeDemoFrames * TIMEDEMO_FRAME_MSEC + clc.timeDemoBaseTime;
    }
    try {
        // Equal times read on too, so in an active game the newest snapshot ends up later than
        // cl.serverTime.
        while (cl.serverTime >= cl.snap.serverTime) {
            CL_ReadDemoMessage();
            if (cls.state != ConnectionState::ACTIVE)
                break;
        }
    } catch (const Sys::DropErr&) {
        // Playback can end by exception or by a change of state, and both ways set the time scale
        // back to 1. The exception goes on to the caller.
        Cvar_Set("timescale", "1");
        throw;
    }
    if (cls.state != ConnectionState::ACTIVE)
        Cvar_Set("timescale", "1");
}

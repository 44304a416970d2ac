/*
 * Brings up and tears down, as one group, the parts of the client that depend on the hunk.
 * CL_StartHunkUsers looks at cls.rendererStarted, cls.soundRegistered and cgvm.IsActive() and
 * starts only what is missing, so whoever stops a part must also reset its flag. Both teardown
 * paths, CL_Vid_Restart_f and CL_ShutdownAll, stop the users first and call Hunk_Clear last. They
 * differ in what they pass to re.Shutdown, and only the restart starts everything again.
 */
#include "engine/client/hunk_users.h"

#include <algorithm>

#include "common/cvar_flags.h"
#include "common/errors.h"
#include "engine/audio/audio.h"
#include "engine/client/avi.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/demo_record.h"
#include "engine/client/http_download.h"
#include "engine/client/re.h"
#include "engine/core/command.h"
#include "engine/core/frame_state.h"
#include "engine/core/hunk.h"
#include "engine/core/legacy_cvar.h"
#include "engine/core/log.h"
#include "engine/filesystem/handles.h"
#include "engine/server/game_vm.h"
#include "engine/server/server.h"
#include "engine/sys/input/input.h"

namespace {

/// Material flags, whose meaning is the renderer's.
constexpr int SHADER_FLAGS_2D = 1;
constexpr int SHADER_FLAGS_WHITE = 4;

/// What the renderer found besides cls.glconfig.
glconfig2_t glconfig2;

void StartRenderer() {
    Log::Notice("Calling GetRefAPI…");
    re = GetRefAPI(refimport_t{.IN_Init = IN_Init,
                               .IN_Shutdown = IN_Shutdown,
                               .CL_VideoRecording = CL_VideoRecording,
                               .CL_WriteAVIVideoFrame = CL_WriteAVIVideoFrame});
    // On failure the table is emptied before the error is raised, so that later tests such as "if
    // (re.Shutdown)" find nothing to call.
    if (!re.BeginRegistration(cls.glconfig, glconfig2)) {
        if (re.Shutdown)
            re.Shutdown(true);
        re = {};
        Sys::Error("Couldn't load a renderer.");
    }
}

/// The console font, if the file exists and the renderer can make a font of it.
void RegisterConsoleFont(const cvar_t& font, const cvar_t& size, const cvar_t& scaling) {
    if (font.text.empty())
        return;
    fileHandle_t file = 0;
    // The file is opened only to learn whether it exists; the renderer is given its name, not the
    // handle.
    if (FS_FOpenFileRead(font.text, &file) < 0) {
        Log::Warn("Font file '%s' not found", font.text);
    } else {
        const int pointSize = CL_ConsoleFontSize(cls.glconfig.windowWidth, cls.glconfig.windowHeight, size.intValue,
                                                 scaling.intValue != 0);
        cls.consoleFont = re.RegisterFont(font.text, pointSize);
        if (cls.consoleFont)
            cls.useLegacyConsoleFont = false;
    }
    FS_FCloseFile(file);
}

void RegisterConsoleResources() {
    const cvar_t* font = Cvar_Get("cl_consoleFont", "fonts/unifont.ttf", Cvar::LEGACY_LATCH);
    const cvar_t* size = Cvar_Get("cl_consoleFontSize", "16", Cvar::LEGACY_LATCH);
    const cvar_t* scaling = Cvar_Get("cl_consoleFontScaling", "1", Cvar::LEGACY_LATCH);

    cls.charSetShader = re.RegisterShader("gfx/2d/bigchars", SHADER_FLAGS_2D);
    // The legacy font is the default and must be set first: RegisterConsoleFont clears
    // useLegacyConsoleFont only once it has a font.
    cls.useLegacyConsoleFont = cls.useLegacyConsoleFace = true;
    RegisterConsoleFont(*font, *size, *scaling);
    cls.whiteShader = re.RegisterShader("white", SHADER_FLAGS_WHITE);
    cls.consoleShader = re.RegisterShader("console", SHADER_FLAGS_2D);

    // The width is in characters of 8 pixels, less two: a window 1920 pixels wide gives 238. Below
    // 24 pixels the result would be 0 or less, hence the minimum of 1.
    g_consoleField.SetWidth(std::max(1, cls.glconfig.windowWidth / 8 - 2));
}

void StartAudio() {
    if (!Audio::Init())
        Log::Warn("Couldn't initialize the audio subsystem.");
    // Set even when Init failed, so that CL_StartHunkUsers does not try again until a restart or
    // shutdown clears the flag.
    cls.soundRegistered = true;
}

void ReleaseConsoleFont() {
    if (cls.consoleFont && re.UnregisterFont)
        re.UnregisterFont(cls.consoleFont);
    // Cleared in either case, so a second call does nothing.
    cls.consoleFont = nullptr;
}

void CL_Vid_Restart_f() {
    CL_CloseAVI();
    Audio::StopAllSounds();
    CL_ShutdownCGame();
    if (re.UnregisterFont)
        re.UnregisterFont(nullptr);
    cls.consoleFont = nullptr;
    if (re.Shutdown)
        re.Shutdown(true);
    re = {};
    cls.rendererStarted = cls.soundRegistered = false;
    // The game VM is shut down here only when no server is running; a running server keeps its
    // own.
    if (!SV_Running() && gvm.IsActive())
        gvm.GameShutdown(false);
    Hunk_Clear();

    CL_StartHunkUsers();
    // CL_StartHunkUsers takes cgame no further than CGameRocketInit. A client that had already got
    // as far as DOWNLOADING needs CL_InitCGame as well to go on with its game.
    if (cls.state >= ConnectionState::DOWNLOADING) {
        cls.cgameStarted = true;
        CL_InitCGame();
    }
}

void CL_Snd_Restart_f() {
    Audio::Shutdown();
    if (!Audio::Init())
        Log::Warn("Couldn't initialize the audio subsystem.");
    CL_Vid_Restart_f();
}

const Cmd::FunctionCmd vidRestartCmd("vid_restart", Cmd::FLAG_RENDERER, "restarts the renderer and the window",
                                     [](const Cmd::Args&) { CL_Vid_Restart_f(); });
const Cmd::FunctionCmd sndRestartCmd("snd_restart", Cmd::FLAG_AUDIO, "restarts audio, then the renderer",
                                     [](const Cmd::Args&) { CL_Snd_Restart_f(); });

} // namespace

int CL_ConsoleFontSize(int windowWidth, int windowHeight, int size, bool scaling) {
    if (!scaling)
        return size;
    // Integer division makes the size move in steps of 90 pixels of the shorter side. With size
    // 16, 1080 gives 12 * 16 / 12 = 16 and 1440 gives 16 * 16 / 12 = 21, while 1079 already falls
    // to 11 * 16 / 12 = 14.
    return std::min(windowWidth, windowHeight) / 90 * size / 12;
}

void CL_StartHunkUsers() {
    if (!com_cl_running || !com_cl_running->intValue)
        return;

    if (!cls.rendererStarted) {
        StartRenderer();
        RegisterConsoleResources();
        cls.rendererStarted = true;
    }
    if (!cls.soundRegistered)
        StartAudio();
    if (!cgvm.IsActive()) {
        cgvm.Start();
        cgvm.CGameRocketInit();
    }
}

void CL_ShutdownAll() {
    // While the renderer can still hand over the frames that it was given.
    CL_CloseAVI();
    Audio::StopAllSounds();
    DL_Shutdown();
    CL_ShutdownCGame();
    // Must come before re.Shutdown, since the renderer that made the font also releases it.
    ReleaseConsoleFont();
    if (cls.rendererStarted && re.Shutdown)
        re.Shutdown(false);
    // Without this the next CL_StartHunkUsers would take both for running and skip them.
    cls.rendererStarted = cls.soundRegistered = false;
    CL_StopRecord();
    if (!SV_Running() && gvm.IsActive())
        gvm.GameShutdown(false);
    Hunk_Clear();
}

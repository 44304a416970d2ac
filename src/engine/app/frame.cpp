/*
 * Paces and orders the main loop. Com_Frame polls input until the next frame is due, runs
 * commands, advances the server, takes in events and commands again, and then advances the client
 * by the same game time. A drop leaves as an exception, so the steps after it are skipped for that
 * frame, the frame counter included.
 */
#include "engine/app/frame.h"

#include <algorithm>

#include "common/cvar_flags.h"
#include "common/errors.h"
#include "engine/app/config_files.h"
#include "engine/app/event_loop.h"
#include "engine/app/frame_timing.h"
#include "engine/client/client_frame.h"
#include "engine/client/cls.h"
#include "engine/core/clock.h"
#include "engine/core/delay.h"
#include "engine/core/frame_state.h"
#include "engine/core/log.h"
#include "engine/server/server.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/input.h"
#include "engine/vm/module_environment.h"

namespace {

/// About 24.7 days, which leaves room to add to the clock without overflow.
constexpr int MAX_CLOCK = 0x7F000000;

Cvar::Cvar<int> fixedFrameTime("common.fixedFrameTime", "in milliseconds, forces the frame time, 0 for no effect",
                               Cvar::CHEAT, 0);
Cvar::Cvar<int> maxFps("common.framerate.max", "the max framerate, 0 for unlimited", Cvar::NONE, 125);
Cvar::Cvar<int> maxFpsUnfocused("common.framerate.maxUnfocused",
                                "the max framerate when the game is unfocused, 0 for unlimited", Cvar::NONE, 0);
Cvar::Cvar<int> maxFpsMinimized("common.framerate.maxMinimized",
                                "the max framerate when the game is minimized, 0 for unlimited", Cvar::NONE, 0);
Cvar::Cvar<bool> showTraceStats("common.showTraceStats", "are physics traces stats printed each frame", Cvar::CHEAT,
                                false);

// A client has no watchdog.
Cvar::Cvar<int> watchdogTime("common.watchdogTime",
                             "seconds of server running without a map after which common.watchdogCmd is executed",
                             Cvar::NONE, 60);
Cvar::Cvar<std::string> watchdogCmd("common.watchdogCmd", "the command triggered by the watchdog, empty for /quit",
                                    Cvar::NONE, "");

/// The clock at which the previous frame's commands ran.
int lastTime;

/// The clock at the boundaries within a frame.
struct FrameClock {
    int start, beforeServer, afterServer, beforeClient, afterClient;
};

/// Handles what has come in, collects what the devices report for the next pass, and returns the time since the
/// previous frame.
int PollInput() {
    Com_EventLoop();
    IN_Frame(cls.keyCatchers & KEYCATCH_CONSOLE);
    com_frameTime = Sys::Milliseconds();
    // If the clock has gone back, the previous frame counts as just now, so the elapsed time is
    // never negative.
    lastTime = std::min(lastTime, com_frameTime);
    return com_frameTime - lastTime;
}

/// Returns the time since the previous frame.
int WaitUntilDue() {
    const FrameRates rates{maxFps.Get(), maxFpsUnfocused.Get(), maxFpsMinimized.Get()};
    // A timed demo has no minimum, so input is polled once and the frame starts without waiting.
    const int minimum = demo_timedemo.Get() ? 0 : MinFrameTime(rates, com_unfocused->intValue, com_minimized->intValue);

    int elapsed = PollInput();
    // At 125 frames per second the minimum is 1000 / 125 = 8 ms. With 2 ms elapsed PacingSleep
    // gives 8 - 2 - 1 = 5; with 7 it gives 0, and the loop polls without sleeping until 8.
    while (elapsed < minimum) {
        if (const int sleep = PacingSleep(minimum, elapsed))
            Sys::SleepMilliseconds(sleep);
        elapsed = PollInput();
    }
    return elapsed;
}

// Nested times are subtracted so that no part counts twice. Clocks of 100, 108, 111, 112 and 120
// with gm 1, rf 2 and bk 3 give all 12, sv 2, sev 8, cev 1 and cl 3. The wait for the frame to
// fall due is in sev, which all leaves out.
void ReportTiming(const FrameClock& clock) {
    const int all = clock.afterClient - clock.beforeServer;
    const int server = clock.afterServer - clock.beforeServer - time_game;
    const int serverEvents = clock.beforeServer - clock.start;
    const int clientEvents = clock.beforeClient - clock.afterServer;
    const int client = clock.afterClient - clock.beforeClient - (time_frontend + time_backend);
    Log::Notice("frame:%i all:%3i sv:%3i sev:%3i cev:%3i cl:%3i gm:%3i rf:%3i bk:%3i", com_frameNumber, all, server,
                serverEvents, clientEvents, client, time_game, time_frontend, time_backend);
}

void ReportTraces() {
    Log::Notice("%4i traces  (%ib %ip %it) %4i points", c_traces, c_brush_traces, c_patch_traces, c_trisoup_traces,
                c_pointcontents);
    c_traces = c_brush_traces = c_patch_traces = c_trisoup_traces = c_pointcontents = 0;
}

} // namespace

void Com_Frame() {
    Com_WriteChangedConfigs();

    FrameClock clock{.start = Sys::Milliseconds()};
    if (clock.start > MAX_CLOCK)
        Sys::Error("Shutting down to prevent time overflow");

    const int elapsed = WaitUntilDue();
    dropInput = false;
    Keyboard::BufferDeferredBinds();
    Com_RunCommands();
    // Moves on only once the commands have run: if they drop, the next frame's elapsed time still
    // counts from the earlier frame.
    lastTime = com_frameTime;
    // Worked out after the commands, which may have changed the time scale or started a server. At
    // a scale of 0.5, 8 ms become 4; at 1, a stall of 1000 ms is cut to 200 while a server runs.
    const int msec = GameFrameTime(elapsed, fixedFrameTime.Get(), com_timescale->floatValue, com_sv_running->intValue);

    clock.beforeServer = Sys::Milliseconds();
    SV_Frame(msec);
    clock.afterServer = Sys::Milliseconds();

    Com_EventLoop();
    Cmd::RunDelayedCommands();
    Com_RunCommands();

    clock.beforeClient = Sys::Milliseconds();
    CL_Frame(msec);
    clock.afterClient = Sys::Milliseconds();

    if (com_speeds->intValue)
        ReportTiming(clock);
    if (showTraceStats.Get())
        ReportTraces();
    VM::ModuleEnvironment::FlushAll();
    com_frameNumber++;
}

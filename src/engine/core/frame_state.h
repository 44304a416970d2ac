#pragma once

#include "engine/core/cvar.h"
#include "engine/core/legacy_cvar.h"

// What the application's frame shares with the server, the client and the input layer. Main thread only.

/// Registers the C-style cvars below, which are null until then.
void Com_RegisterFrameCvars();

extern cvar_t* com_timescale;
/// The fraction of received packets to discard.
extern cvar_t* com_dropsim;
/// Not zero to log the timing of each frame; 3 also times each packet of the server.
extern cvar_t* com_speeds;
/// "sv_running" and "cl_running", which the server and the client set.
extern cvar_t* com_sv_running;
extern cvar_t* com_cl_running;
/// The state of the window, which the input layer sets.
extern cvar_t* com_unfocused;
extern cvar_t* com_minimized;

/// "demo.timedemo". Frames are not paced while it is on.
extern Cvar::Cvar<bool> demo_timedemo;

/// The millisecond clock at the end of this frame's pacing.
extern int com_frameTime;
/// The frames run so far, counted at the end of each.
extern int com_frameNumber;
/// Set once the application has started everything but the users of the hunk.
extern bool com_fullyInitialized;

/// The milliseconds that the game module and the two halves of the renderer took in the last frame. Their owners
/// keep them current while "com_speeds" is on.
extern int time_game, time_frontend, time_backend;

/// The collision tests since "common.showTraceStats" last printed them.
extern int c_traces, c_brush_traces, c_patch_traces, c_trisoup_traces, c_pointcontents;

/// The only application is a client that can also serve.
constexpr bool Com_IsClient() {
    return true;
}

/*
 * Gives the frame's shared variables their storage and ties the C-style cvar pointers among them
 * to registered cvars.
 */
#include "engine/core/frame_state.h"

#include "common/cvar_flags.h"

cvar_t* com_timescale;
cvar_t* com_dropsim;
cvar_t* com_speeds;
cvar_t* com_sv_running;
cvar_t* com_cl_running;
cvar_t* com_unfocused;
cvar_t* com_minimized;

Cvar::Cvar<bool> demo_timedemo("demo.timedemo", "Whether to show timing statistics at the end of a demo",
                               Cvar::CHEAT | Cvar::TEMPORARY, false);

// Static storage starts these counters at zero and the flag at false.
int com_frameTime;
int com_frameNumber;
bool com_fullyInitialized;
int time_game, time_frontend, time_backend;
int c_traces, c_brush_traces, c_patch_traces, c_trisoup_traces, c_pointcontents;

void Com_RegisterFrameCvars() {
    com_timescale = Cvar_Get("timescale", "1", Cvar::CHEAT | Cvar::SYSTEM_INFO);
    com_dropsim = Cvar_Get("com_dropsim", "0", Cvar::CHEAT);
    com_speeds = Cvar_Get("com_speeds", "0", Cvar::NONE);
    // READ_ONLY turns away ordinary sets, so the owners of these four need a path that overrides
    // it, as Cvar::SetValueForce does.
    com_sv_running = Cvar_Get("sv_running", "0", Cvar::READ_ONLY);
    com_cl_running = Cvar_Get("cl_running", "0", Cvar::READ_ONLY);
    com_unfocused = Cvar_Get("com_unfocused", "0", Cvar::READ_ONLY);
    com_minimized = Cvar_Get("com_minimized", "0", Cvar::READ_ONLY);
}

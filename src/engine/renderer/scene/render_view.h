#pragma once

#include "engine/renderer/scene/view.h"

/// Gathers and sorts what a view of tr.refdef shows, and queues the commands that draw it and the views through its
/// portals. The finished view is left in tr.viewParms. An empty one, or one too many, is skipped.
void R_RenderView(const viewParms_t& parms);

/// Draws over a view once it is queued, while r_debugSurface is set. The back end sets it.
inline void (*r_debugSurfaceDrawer)() = nullptr;

#pragma once

#include "engine/renderer/scene/view.h"

struct WorldCulling;

/// Gathers and sorts what a view of tr.refdef shows, and queues the commands that draw it and the views through its
/// portals. The finished view is left in tr.viewParms. An empty one, or one too many, is skipped.
void R_RenderView(const viewParms_t& parms);

/// Draws over a view once it is queued, while r_debugSurface is set. The back end sets it.
inline void (*r_debugSurfaceDrawer)() = nullptr;

/// The GPU-driven path's part in building the views of a scene whose world it draws; set by that path. Such a view
/// walks no world: it records itself for the GPU's culling, and takes its portal views from what that culling found.
struct gpuWorldViews_t {
    bool (*drawsWorld)() = nullptr;
    void (*beginScene)() = nullptr;        ///< Before the scene's first view.
    void (*addWorld)() = nullptr;          ///< In place of the world walk.
    void (*renderPortalViews)() = nullptr; ///< In place of the views of the portal sort.
    /// Copies the views recorded for the coming culling into `into`; false while the path draws no world.
    bool (*takeCulling)(WorldCulling& into) = nullptr;
    /// The culling taken last is queued: the next views are recorded into the other frame of the ring.
    void (*cullingQueued)() = nullptr;
};
inline gpuWorldViews_t r_gpuWorldViews;

/// The GPU-driven path draws the world of tr.refdef.
bool R_GpuDrawsWorld();

#pragma once

#include <vector>

#include "engine/renderer/scene/view.h"

// The views through portals and mirrors. A surface of a portal material shows another view of the world: a mirror's
// reflection when the portal marker entity next to it has its camera where it stands, else what that camera sees.
// All of it runs on the main thread, while the view that holds the surface is being built.

/// A portal surface as the tesselator gives it, in its entity's space.
struct portalMesh_t {
    std::vector<Vec3> positions;
    std::vector<qtangent_t> qtangents; ///< One for each position.
    std::vector<uint32_t> indexes;     ///< Three for each triangle.
    bool fromBuffers;                  ///< It was taken from static buffers, so none of it is here.
};

/// Tessellates a draw surface into `mesh` in ordinary memory, never into the GPU's. The back end sets it; it is
/// called only while no render thread runs, and leaves the batch empty.
inline void (*R_TessellatePortalSurface)(const drawSurf_t& surface, portalMesh_t& mesh) = nullptr;

enum portalSight_t : int {
    PORTAL_OPEN,      ///< Its view is drawn.
    PORTAL_CLOSED,    ///< Out of range: its material is drawn with no view behind it.
    PORTAL_OFF_SCREEN ///< Nothing is drawn.
};

/// Whether the view being built sees the surface, and how; `rect` becomes its window rectangle, or the view's
/// scissor. The tessellated surface is left for R_MirrorViewBySurface.
portalSight_t PortalOffScreenOrOutOfRange(const drawSurf_t& surface, screenRect_t& rect);

/// Renders the view through one portal surface of the view being built, or queues its closed form, or does nothing.
/// The view being built is the same afterwards, but marked as a portal's parent if it got one.
void R_MirrorViewBySurface(const drawSurf_t& surface);

/// Calls R_MirrorViewBySurface for each surface of the portal sort of the view being built, which is sorted.
void R_RenderPortalViews();

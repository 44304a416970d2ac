#pragma once

#include "engine/renderer/gl/surface.h"
#include "engine/renderer/material/material.h"

/// Which entities' surfaces RB_RenderDrawSurfaces draws.
enum renderDrawSurfaces_e {
    DRAWSURFACES_WORLD = 1,
    DRAWSURFACES_FAR_ENTITIES = 2,
    DRAWSURFACES_NEAR_ENTITIES = 4, ///< Those with RF_DEPTHHACK.
    DRAWSURFACES_ALL = 7
};

/// Draws the view that backEnd holds: its depth pre-pass and visibility tests, or its colour passes.
void RB_RenderView(bool depthPass);

/// Draws the view's surfaces of the sorts from `fromSort` to `toSort`, both included, whose entity passes `filter`, in
/// batches of equal material, light map, fog and entity.
void RB_RenderDrawSurfaces(shaderSort_t fromSort, shaderSort_t toSort, renderDrawSurfaces_e filter);

/// The GPU-driven path's drawing of the static world for the view's sorts from `fromSort` to `toSort`. Set by that
/// path, where it also decides whether it draws the world.
inline void (*RB_RenderWorldMaterials)(int fromSort, int toSort, int viewID) = nullptr;

/// Hands one surface to its tesselator, which appends it to the open batch. Model surfaces have theirs in the same
/// table.
void Tess_Surface(const surface_t& surface);

/// Creates the occlusion queries of the visibility tests; the GL context must be current.
void RB_InitVisTestQueries();

void RB_ShutdownVisTestQueries();

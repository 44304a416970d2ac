#pragma once

#include "engine/renderer/scene/view.h"

// The steps that give the view being built, tr.viewParms, its matrices and planes. They come in this order.

/// Sets the view's `world` from the eye.
void R_SetupWorldOrientation();

/// Sets zNear, zFar and the projection. It is infinite on request, or if the view has no depth. The finite form has
/// its near plane at the normalised depth 0, not -1.
void R_SetupProjection(bool infinite);

/// Sets every plane but the far one.
void R_SetupFrustum();

void R_SetupUnprojection();

/// Cuts the frustum into the slices that get a sun shadow map each.
void R_SetupSplitFrustums();

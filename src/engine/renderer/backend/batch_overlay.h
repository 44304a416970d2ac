#pragma once

#include "common/math.h"

/// Outlines the triangles of the batch that was just drawn, if r_showTris, r_showBatches or, for a light's pass,
/// r_showLightBatches asks for that.
void Tess_DrawOverlay();

/// A colour that differs from one batch to the next.
Vec4 RB_BatchColor();

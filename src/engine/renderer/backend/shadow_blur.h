#pragma once

#include "engine/renderer/scene/light.h"

/// Softens the edge of one map of a projected light or sun split, where soft shadows are post-processed.
void RB_BlurShadowMap(const trRefLight_t& light, int side);

/// Shows each sun split's map at the bottom of the view, with the outline of its part of the view's frustum.
void RB_ShowSunShadowMaps(const trRefLight_t& light);

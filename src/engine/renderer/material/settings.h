#pragma once

#include "engine/core/cvar.h"

// Both are latched when the renderer starts.
extern Cvar::Cvar<bool> r_otMaterial;
extern Cvar::Cvar<float> r_portalDefaultRange;

/// Whether stages that add a light style to the light map are drawn.
bool LightStylesInUse();

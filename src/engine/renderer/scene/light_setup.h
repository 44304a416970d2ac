#pragma once

#include "engine/renderer/scene/light.h"

// Prepares the scene's lights for the view being built, tr.viewParms, whose world and projection are final.

/// Derives the light's matrices, bounds, planes, scissor, shadow level and material for the view. False when the view
/// cannot see the light, which then needs no interactions. A negative light tied to entities becomes, once and for the
/// rest of the scene, a projected light aimed at them; with no entity in its range it is never seen.
bool R_SetupLightForView(trRefLight_t& light);

/// Grows the light's scissor by the window rectangle of a world edge, as much of it as r_lightScissors keeps.
void R_AddEdgeToLightScissor(trRefLight_t& light, Vec3 start, Vec3 end);

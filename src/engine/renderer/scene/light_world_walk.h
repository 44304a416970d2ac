#pragma once

#include "engine/renderer/scene/light.h"
#include "engine/renderer/scene/world_walk.h"

/// Gives each world surface below `node` that the light reaches the kinds of `interactionBits` that it has not had from
/// this light yet (tr.lightCount). What the view cannot see loses INTERACTION_LIGHT, but may still cast a shadow into
/// it. `planeBits` are the view planes that remain to be tested.
void R_RecursiveInteractionNode(bspNode_t* node, trRefLight_t& light, int planeBits, int interactionBits);

#pragma once

#include "engine/renderer/scene/light.h"

// What each light of the scene reaches in the view being built. A light's interactions are contiguous in the frame's
// array, linked from its firstInteraction, and sorted by material and then entity (the world first) unless
// r_noInteractionSort or the light's noSort says otherwise.

/// Sets up every light of the scene for the view and lists its interactions. Runs after the view's surfaces have been
/// added, so that entities know their bounds and whether the view sees them.
void R_AddLightInteractions();

/// Appends one interaction of tr.currentEntity, unless the material neither takes light nor casts shadows or the
/// frame's array is full.
void R_AddLightInteraction(trRefLight_t& light, const surface_t* surface, shader_t* shader, uint8_t cubeSideBits,
                           int type);

/// Where a world box lies against the light's volume. r_nocull makes every box clipped.
cullResult_t R_CullLightWorldBounds(const trRefLight_t& light, const Bounds& bounds);

/// The sides of an omni light's shadow cube that a world box reaches: bit s for side s, in the order +x, -x, +y, -y,
/// +z, -z. All six for other lights, without shadow maps, or with r_noShadowPyramids.
uint8_t R_CalcLightCubeSideBits(const trRefLight_t& light, const Bounds& bounds);

/// Below 0 when `a` is to be drawn first: by material, then the world's before entities', then by entity.
int InteractionCompare(const interaction_t& a, const interaction_t& b);

#pragma once

#include <array>

#include "engine/renderer/scene/light.h"

/// Binds and clears the map of one side of a light: a cube face of an omni light (0..5), a sun split, or 0 for a
/// projected light; the clip map instead with `shadowClip`. Loads the light's view and projection for that side.
void RB_SetupLightForShadowing(trRefLight_t& light, int side, bool shadowClip);

/// What a cleared map holds: the greatest depth, 1, as the shadowing mode stores a caster, so that it reads as
/// unshadowed.
Vec4 RB_ShadowClearColor();

/// Grows `bounds` by the clip-space boxes of the light's world surfaces that cast (`casters`) or receive its light,
/// and returns how many casters it took (0 for receivers). `first` is entry `firstIndex` of the view's interactions.
int MergeInteractionBounds(const Mat4& viewProjection, const interaction_t* first, int firstIndex, Bounds& bounds,
                           bool casters);

/// Corner i lies on the right plane with bit 0, the top one with bit 1, and the far one with bit 2.
std::array<Vec3, 8> FrustumCorners(const frustum_t& frustum);

/// The biased matrix that turns clip space into texture space.
Mat4 ShadowBias();

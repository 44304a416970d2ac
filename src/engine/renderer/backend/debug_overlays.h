#pragma once

#include "common/color.h"
#include "common/geometry.h"
#include "engine/renderer/gl/state_bits.h"

// What the developer overlays share, and those that are drawn elsewhere than debug_views.cpp. They draw in the back
// end's current view, and may leave any entity's space in force.

struct trRefEntity_t;

/// Wireframe, seen through walls.
inline constexpr uint32_t WIREFRAME = STATE_POLYMODE_LINE | STATE_DEPTHTEST_DISABLE;

/// Binds the plain program over the current matrices, with the vertex colours, and begins a batch.
void BeginDebugBatch(uint32_t stateBits);

void UseWorldSpace();
void UseEntitySpace(const trRefEntity_t& entity);

/// A cube about a point.
void AddBox(Vec3 centre, float halfSize, const Color::Color& color);
void AddBounds(const Bounds& bounds, const Color::Color& color);

/// Two tetrahedra on one triangle around `axis`, `along` from `from` and `off` away from the axis: one with its apex
/// at `from`, one at `to`.
void AddArrow(Vec3 from, Vec3 axis, float along, float off, Vec3 to, const Color::Color& fromColor,
              const Color::Color& toColor);

// debug_light_views.cpp
void ShowLightTransforms();
void ShowLightInteractions();
void ShowLightScissors();

// debug_probe_view.cpp
bool CubeProbesShown();
void ShowCubeProbes();

// debug_bsp_view.cpp
void ShowBspNodes();

#pragma once

#include <span>
#include <vector>

#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/world/world.h"

/// Bit i of a `planeBits` is set while plane i of the view's frustum has yet to be tested. The far one never is.
inline constexpr int ALL_PLANE_BITS = (1 << FRUSTUM_FAR) - 1;

/// Adds what can be seen of the world to the view being built, front to back, and sets the view's visBounds.
void R_AddWorldSurfaces();

void R_AddLeafSurfaces(const world_t& world, const bspNode_t& leaf, int planeBits);

/// Adds a surface of the current entity, unless it is culled or the view has it already.
void R_AddWorldSurface(bspSurface_t& surface, int fogNum, int planeBits);

/// The indexes, in order, of those of `surfaces`, draw surfaces of the world, that R_AddWorldSurfaces would add to
/// the view being built, by its tests of leafs and surfaces, for a view whose world is drawn without the walk. It adds
/// nothing and marks nothing: neither the PVS, nor a leaf or surface as seen in this view.
std::vector<size_t> R_WorldSurfacesKept(std::span<const drawSurf_t> surfaces);

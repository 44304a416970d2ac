#pragma once

#include "engine/renderer/world/patch_grid.h"

/// Makes the patches of each group agree along the edges that they share. With `stitch`, an edge that lacks one of its
/// neighbour's vertices first gets it, with a whole row or column. Then shared vertices get one LOD error.
void R_JoinPatches(std::span<PatchGrid> grids, bool stitch);

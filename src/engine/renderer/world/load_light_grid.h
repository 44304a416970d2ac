#pragma once

#include "common/map_file.h"
#include "engine/renderer/world/world.h"

/// Lays a grid of that spacing over the world's first model and fills it from the map. Without usable data the world
/// gets a grid of one grey point, and without 3D textures none. Needs no GL.
void R_LoadLightGrid(world_t& world, const MapFile& map, Vec3 spacing);

/// Makes trWorld's two grid images, if the world has a grid.
void R_CreateLightGridImages(const world_t& world);

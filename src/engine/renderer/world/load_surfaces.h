#pragma once

#include "common/map_file.h"
#include "engine/renderer/world/surfaces.h"

/// Builds every surface of the map and registers their materials. trWorld must say whether the map has lightmaps and
/// deluxe maps. Drops on a patch that is too large.
std::span<bspSurface_t> R_LoadSurfaces(const MapFile& map);

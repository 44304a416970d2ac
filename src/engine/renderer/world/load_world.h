#pragma once

#include "common/map_file.h"
#include "engine/renderer/world/world.h"

// The stages of a map's load that need no GL.

/// Drops with the reason if the file is no sound map. `name` is for that message.
MapFile R_ReadMapFile(std::string_view name, ByteSpan file);

/// Builds the world in the hunk, short of its buffers and images, and registers its materials. `gridSize` is the
/// spacing of the light grid. trWorld must say whether the map has lightmaps and deluxe maps.
world_t& R_BuildWorld(std::string_view name, const MapFile& map, Vec3 gridSize);

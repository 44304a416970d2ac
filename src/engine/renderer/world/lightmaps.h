#pragma once

#include "common/map_file.h"

/// Fills trWorld's lightmaps and deluxe maps: from the map itself if it has any, else from the files in `folder`, which
/// with `rgbe` are ".hdr" files. Without files, it warns and switches both kinds of mapping off. Drops on a bad ".hdr".
void R_LoadLightmaps(const MapFile& map, std::string_view folder, bool rgbe);

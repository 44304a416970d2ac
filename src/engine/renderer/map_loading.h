#pragma once

#include <string_view>

/// Loads the map at that path in the paks, and registers its brush models as "*0", "*1" and so on. It may be tried once
/// for each start of the renderer. Drops on a damaged map, and then leaves no world.
void RE_LoadWorldMap(std::string_view name);

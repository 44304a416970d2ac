#pragma once

#include <optional>
#include <string_view>

#include "common/math.h"

/// What a map's first entity says to the rest of the load.
struct WorldspawnKeys {
    Vec3 gridSize{64, 64, 128};
    Vec3 ambientLight{0};
    bool deluxeMapping = false; ///< The map has deluxe maps, and the renderer can use them.
    bool worldHDR_RGBE = false; ///< Its external lightmaps are ".hdr" files.
};

/// Reads the first entity of the text. Its material remaps and overbright settings take effect at once.
WorldspawnKeys R_ParseWorldspawn(std::string_view entities);

/// The next token of the loaded world's entity text, valid as long as the world. Nothing without a world; nothing at
/// the end of the text or at an empty token either, after which it starts again.
std::optional<std::string_view> R_GetEntityToken();

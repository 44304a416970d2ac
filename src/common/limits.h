#pragma once

#include <cstddef>

/// The name of a material, model, skin or other piece of game data is shorter than this.
inline constexpr size_t MAX_GPATH = 64;

#pragma once

// Limits on which the engine and the GLSL sources must agree. The generated headers define them under the same names.

inline constexpr int MAX_SHADOWMAPS = 5;
inline constexpr int MAX_REF_LIGHTS = 1024;
inline constexpr int TILE_SIZE = 16; ///< The side of a light tile, in pixels.

// Of the material system; only compute programs see these.
inline constexpr int MAX_VIEWS = 10;
inline constexpr int MAX_FRAMES = 2;
inline constexpr int MAX_VIEWFRAMES = MAX_VIEWS * MAX_FRAMES;
inline constexpr int MAX_SURFACE_COMMAND_BATCHES = 4096;
inline constexpr int MAX_COMMAND_COUNTERS = 64;

#pragma once

#include <cstdint>
#include <span>

#include "engine/renderer/formats/image.h"

// Baked light is brightened by 2 to the power `exponent`. A colour that would overflow keeps its hue.

void R_ColorShiftLightingBytes(std::span<uint8_t, 3> rgb, int exponent);

/// For the two RGB565 colours at the start of a DXT colour block.
void R_ColorShiftLightingBytesCompressed(std::span<std::byte, 4> endpoints, int exponent);

/// For a whole level. Alpha stays, and so do formats that hold no colours.
void R_ColorShiftLightmap(std::span<std::byte> level, PixelFormat format, int exponent);

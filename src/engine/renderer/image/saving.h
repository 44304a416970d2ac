#pragma once

#include <string_view>

#include "engine/renderer/image/image.h"

// File names are relative to the home path. Pixels are packed RGB with the bottom row first, as GL reads a frame back.

/// False, after a warning, when the file cannot be written.
bool SavePNG(std::string_view fileName, ByteSpan pixels, int width, int height);

/// Reads the image's texture back, with every face and every level that it is sampled from.
void SaveImageKTX(std::string_view fileName, const image_t& image);

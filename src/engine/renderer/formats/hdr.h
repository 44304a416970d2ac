#pragma once

#include "engine/renderer/formats/image_reader.h"

/// Reads a ".hdr" lightmap: behind an RGBE header, three floats for each pixel on a scale of 0 to 255. A brighter pixel
/// is scaled down to keep its hue. Every refusal is a drop.
std::optional<Image> LoadRGBELightmap(const ImageFile& file, ImageReport& report);

#pragma once

#include <string_view>

#include "engine/renderer/image/image.h"

/// Reduces, converts and stores the levels in the image's texture and sets its filter and wrap modes. The image's type,
/// size, bits, filter and wrap must be set. Warns and returns false when the data cannot become a texture.
bool R_UploadImage(std::string_view name, ImageLevels levels, int numLayers, int numMips, image_t& image,
                   const imageParams_t& params);

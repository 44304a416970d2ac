#pragma once

#include <string_view>

#include "engine/renderer/image/image.h"

/// Chooses the filters of all mip-mapped images by a name such as "GL_LINEAR_MIPMAP_LINEAR".
void GL_TextureMode(std::string_view modeName);

/// Gives the bound texture the image's filter and wrap modes.
void R_SetImageSampling(const image_t& image);

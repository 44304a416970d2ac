#pragma once

#include <optional>
#include <string_view>

#include "engine/renderer/formats/image.h"
#include "engine/renderer/image/image.h"

/// The 2D image of that name, which is read if it is new, or null. The name needs no extension.
image_t* R_FindImageFile(std::string_view name, const imageParams_t& params);

/// The cube map of that name, which is read from one file or from six if it is new, or null.
image_t* R_FindCubeImage(std::string_view name, const imageParams_t& params);

/// A file that holds an image: <prefix><base name>.<extension>.
struct ImageFileChoice {
    std::string_view prefix;
    std::string_view extension;
};

/// Which file, if any, is read for a name without extension. Of the bits, only IMGFLAG_HOMEFOLDER counts.
std::optional<ImageFileChoice> R_FindImageLoader(std::string_view baseName, int bits = 0);

/// Reads the file for the first token of the name, in whatever format it is found. `held` as for R_ReadImageFile.
std::optional<Image> R_LoadImage(std::string_view name, int bits, FS::HeldMemory* held = nullptr);

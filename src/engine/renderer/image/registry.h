#pragma once

#include <deque>
#include <string_view>

#include "engine/renderer/image/image.h"

// Everything here runs on the main thread, which must own the GL context.

/// Empties the registry and makes the built-in images.
void R_InitImages();

/// Deletes every image.
void R_ShutdownImages();

/// In the order of their making.
std::deque<image_t>& R_AllImages();

/// The latest image made under that name, in any letter case, or null.
image_t* R_RegisteredImage(std::string_view name);

/// Makes the next lookup of the name load its file again, for a file that has been rewritten. The image itself
/// stays for those who hold it, and its name is only shown.
void R_ForgetImageName(std::string_view name);

/// A 2D image with a texture name and no storage. Drops when the name is too long.
image_t* R_AllocImage(std::string_view name, bool linkIntoHash);

// The creators drop when the name is too long. They warn and return null when the data cannot become a texture.

image_t* R_CreateImage(std::string_view name, ImageLevels levels, int width, int height, int numMips,
                       const imageParams_t& params);

/// From one level; without pixels it only gets its storage.
image_t* R_CreateImage(std::string_view name, ByteSpan pixels, int width, int height, const imageParams_t& params);

/// The faces are +X, -X, +Y, -Y, +Z, -Z.
image_t* R_CreateCubeImage(std::string_view name, ImageLevels faces, int width, int height,
                           const imageParams_t& params);

/// The pixels are slice after slice.
image_t* R_Create3DImage(std::string_view name, ByteSpan pixels, int width, int height, int depth,
                         const imageParams_t& params);

#pragma once

#include <string_view>

#include "engine/renderer/gl/api.h"
#include "engine/renderer/image/image.h"

/// How GL keeps an image, and how the data are handed to it.
struct StorageFormat {
    /// Whether the image is given IMGFLAG_HAS_ALPHA.
    bool HasAlpha() const;

    GLenum internalFormat;
    GLenum pixelFormat = GL_RGBA;
    GLenum pixelType = GL_UNSIGNED_BYTE;
    /// The data go to GL as blocks.
    bool compressed = false;
    /// What rewrites the blocks first, when the driver lacks their format.
    Bytes (*convert)(ByteSpan blocks) = nullptr;
};

/// Warns when the driver lacks what the bits ask for. `pixels` is the first layer, or empty.
StorageFormat R_ChooseStorageFormat(std::string_view name, int bits, ByteSpan pixels);

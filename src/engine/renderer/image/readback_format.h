#pragma once

#include <cstdint>
#include <optional>

#include "engine/renderer/gl/api.h"

/// How a texture is read back without loss, in the terms of glGetTexImage and of a KTX header.
struct ReadbackFormat {
    /// Blocks have no type, format or pixel size.
    bool Compressed() const { return type == 0; }

    GLenum type;
    uint32_t typeSize;
    GLenum format;
    GLenum baseFormat;
    size_t pixelBytes;
};

std::optional<ReadbackFormat> R_FindReadbackFormat(GLenum internalFormat);

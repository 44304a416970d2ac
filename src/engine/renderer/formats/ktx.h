#pragma once

#include "common/bytes.h"

/// What follows the identifier and the byte-order mark of a KTX 1 file.
struct KtxHeader {
    uint32_t glType = 0;
    uint32_t glTypeSize = 1;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t glBaseInternalFormat = 0;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    uint32_t pixelDepth = 0;
    uint32_t numberOfArrayElements = 0;
    uint32_t numberOfFaces = 1;
    uint32_t numberOfMipmapLevels = 1;
    uint32_t bytesOfKeyValueData = 0;
};
static_assert(sizeof(KtxHeader) == 48);

/// `faces` holds the data at [level * faces + face].
Bytes WriteKTX(const KtxHeader& header, std::span<const Bytes> faces);

#pragma once

#include "engine/renderer/formats/image_reader.h"

/// What the CRN reader needs of a crunch decompressor.
class CrnTranscoder {
public:
    struct TextureInfo {
        int width;
        int height;
        int levels;
        int faces;
        /// The number in the file's header.
        uint32_t format;
    };

    virtual ~CrnTranscoder() = default;

    /// Checks the checksum and that the sizes, counts and format are possible: 1 or 6 faces, and no more levels than
    /// the size allows.
    virtual bool ValidateFile(ByteSpan file) = 0;
    virtual std::optional<TextureInfo> GetTextureInfo(ByteSpan file) = 0;
    /// Whether the file describes that level.
    virtual bool GetLevelInfo(ByteSpan file, int level) = 0;

    virtual bool BeginUnpacking(ByteSpan file) = 0;
    /// Fills each face with packed rows of blocks. Damage gives false or a std::exception.
    virtual bool UnpackLevel(int level, std::span<const std::span<std::byte>> faces) = 0;
    virtual void EndUnpacking() = 0;
};

std::optional<Image> TranscodeCRN(CrnTranscoder& transcoder, const ImageFile& file, ImageReport& report);

#pragma once

#include "common/bytes.h"
#include "common/result.h"

/// Packed RGB pixels with the bottom row first, as GL reads a frame back.
struct FramePixels {
    /// The row that is `row` rows below the top.
    const std::byte* RowFromTop(int row) const {
        return rgb.data() + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width) * 3;
    }

    ByteSpan rgb;
    int width;
    int height;
};

Result<Bytes> WritePNG(const FramePixels& frame);

/// Writes a baseline JPEG without chroma subsampling into the buffer, and gives its length.
Result<size_t> SaveJPGToBuffer(const FramePixels& frame, int quality, std::span<std::byte> buffer);

#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "common/bytes.h"

/// No side of an image is longer.
inline constexpr uint32_t MAX_IMAGE_SIDE = 65535;

/// No image has more pixels, so that it stays below 2 GiB.
inline constexpr uint64_t MAX_IMAGE_PIXELS = (1 << 29) - 1;

inline constexpr int MAX_IMAGE_MIPS = 16;
inline constexpr int CUBE_FACES = 6;
inline constexpr size_t RGBA_BYTES = 4;

/// Pixels of four bytes, or blocks of 4 x 4 texels.
enum class PixelFormat : uint8_t { RGBA8, DXT1, DXT3, DXT5, RGTC1, RGTC2 };

constexpr size_t BlockBytes(PixelFormat format) {
    return format == PixelFormat::DXT1 || format == PixelFormat::RGTC1 ? 8 : 16;
}

/// The length of a side at a mip level.
constexpr int MipSide(int side, int level) {
    return std::max(side >> level, 1);
}

/// The number of levels from this size down to 1 x 1.
constexpr int FullMipCount(int width, int height) {
    return static_cast<int>(std::bit_width(static_cast<unsigned>(std::max({width, height, 1}))));
}

/// The bytes in one layer of a mip level; the size is that of level 0.
constexpr uint64_t LevelBytes(PixelFormat format, int width, int height, int level = 0) {
    uint64_t columns = static_cast<uint64_t>(MipSide(width, level));
    uint64_t rows = static_cast<uint64_t>(MipSide(height, level));
    if (format == PixelFormat::RGBA8)
        return columns * rows * RGBA_BYTES;
    return ((columns + 3) / 4) * ((rows + 3) / 4) * BlockBytes(format);
}

/// The pixels or blocks of a picture, top row first, with all levels and layers in one allocation.
class Image {
public:
    /// Makes zeroed room for `levels` levels of `faces` faces each. Running out of memory is a fatal error.
    Image(PixelFormat pixelFormat, int imageWidth, int imageHeight, int levels = 1, int faces = 1);

    /// The room that such an image takes.
    static uint64_t BytesFor(PixelFormat pixelFormat, int imageWidth, int imageHeight, int levels = 1, int faces = 1);

    /// The room that this one takes, all levels and layers.
    uint64_t TotalBytes() const { return total_; }

    /// The data at [level * faces + face].
    std::span<const ByteSpan> Levels() const { return levels_; }

    std::span<std::byte> Data(size_t index = 0);
    ByteSpan Data(size_t index = 0) const { return levels_[index]; }

    PixelFormat format;
    int width;
    int height;
    /// 0 for a plain picture, 6 for a cube map, or the depth of a volume.
    int numLayers;
    /// How many levels the file has. For pixels, a reader may deliver the first alone.
    int numMips;

private:
    struct Free {
        void operator()(std::byte* block) const { std::free(block); }
    };

    uint64_t total_;
    std::unique_ptr<std::byte[], Free> block_;
    std::vector<ByteSpan> levels_;
};

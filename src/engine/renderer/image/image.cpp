/*
 * Translates between block formats and their image flags, in both directions through one table.
 */
#include "engine/renderer/image/image.h"

namespace {

constexpr std::pair<PixelFormat, int> FORMAT_BITS[] = {
    {PixelFormat::DXT1, IMGFLAG_DXT1},   {PixelFormat::DXT3, IMGFLAG_DXT3},   {PixelFormat::DXT5, IMGFLAG_DXT5},
    {PixelFormat::RGTC1, IMGFLAG_RGTC1}, {PixelFormat::RGTC2, IMGFLAG_RGTC2},
};

} // namespace

imageParams_t imageParams_t::For(PixelFormat format) const {
    imageParams_t params = *this;
    // Bits of an earlier format must go first, or the copy could name two. RGBA8 has no row, so it
    // ends with none.
    params.bits &= ~IMGFLAG_BLOCK_BITS;
    for (auto [blocks, bit] : FORMAT_BITS) {
        if (blocks == format)
            params.bits |= bit;
    }
    return params;
}

PixelFormat R_DataFormat(int bits) {
    for (auto [blocks, bit] : FORMAT_BITS) {
        if (bits & bit)
            return blocks;
    }
    // No block bit means plain pixels.
    return PixelFormat::RGBA8;
}

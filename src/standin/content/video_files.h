#pragma once

#include <array>
#include <vector>

#include "common/bytes.h"

namespace Content {

/// RGB pixels, row after row from the top.
struct VideoFrame {
    int width = 0;
    int height = 0;
    std::vector<std::array<uint8_t, 3>> pixels;
};

/// Writes frames of one size as a RoQ video of 30 frames a second. Each 8x8 block is drawn from a codebook cell of its
/// own, doubled, so the picture keeps a brightness for every 2x2 pixels and a colour for every 4x4. The sides must be
/// multiples of 16, with at most 64 blocks of 8x8 in all (64x64 pixels).
Bytes WriteRoQ(const std::vector<VideoFrame>& frames);

} // namespace Content

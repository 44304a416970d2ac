/*
 * Blocks of one-channel BC4 data are unpacked to sixteen values and packed again as DXT1-style
 * colour blocks, which hold the channel in red or green. A two-channel block is split: its first
 * half is copied and only its second half is encoded again.
 */
#include "engine/renderer/formats/rgtc.h"

#include <algorithm>
#include <array>

namespace {

/// The texels of a block, in one channel.
using Texels = std::array<int, 16>;

/// Where a channel lies in an RGB565 colour, and what the other two hold.
struct Channel {
    int bits;
    int shift;
    int others;
};

constexpr Channel RED_ALONE = {5, 11, 0};
constexpr Channel GREEN_WITH_FULL_RED = {6, 5, 31 << 11};

struct ColorBlock {
    uint16_t color0;
    uint16_t color1;
    uint32_t indices;
};
static_assert(sizeof(ColorBlock) == 8);

Texels DecodeBc4(uint64_t block) {
    int first = block & 0xFF;
    int second = block >> 8 & 0xFF;
    std::array<int, 8> values = {first, second, 0, 0, 0, 0, 0, 255};
    // The order of the ends selects the mode. With 70 and 0 there are six values between them, the
    // first (6 * 70 + 0) / 7 = 60, and they overwrite the 0 and 255 at the end of the table;
    // otherwise there are four, and 0 and 255 stay.
    int steps = first > second ? 7 : 5;
    for (int step = 1; step < steps; step++)
        values[static_cast<size_t>(step) + 1] = ((steps - step) * first + step * second) / steps;

    Texels texels;
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = values[block >> (16 + 3 * i) & 7];
    return texels;
}

/// Which of the four colours from `high` down to `low` is nearest.
uint32_t NearestIndex(int value, int high, int low) {
    // Indices 0 and 1 are the ends, 2 and 3 the thirds, and the limits lie midway between
    // neighbours. For 90 and 0 the colours are 90, 60, 30 and 0, so 70 passes 45 but not 75 and
    // gets index 2.
    if (value > (high + low) / 2)
        return value > (5 * high + low) / 6 ? 0 : 2;
    return value > (high + 5 * low) / 6 ? 3 : 1;
}

ColorBlock EncodeChannel(const Texels& texels, Channel channel) {
    auto [least, greatest] = std::minmax_element(texels.begin(), texels.end());
    // The ends move inwards by an eighth of the range, then round down to what the channel can
    // store. In red, 40 to 200 has inset 20 and gives 56 and 176.
    int inset = (*greatest - *least) >> 3;
    int quantum = 256 >> channel.bits;
    int high = (*greatest - inset) / quantum * quantum;
    int low = (*least + inset) / quantum * quantum;
    // Equal ends would select the mode with three colours and black.
    if (high == low && high + quantum < 256)
        high += quantum;
    else if (high == low)
        low -= quantum;

    auto pack = [&](int end) { return static_cast<uint16_t>(end / quantum << channel.shift | channel.others); };
    // Repeats the top bits in the low ones, as a decoder does: 176 in five bits becomes 181.
    auto expand = [&](int end) { return end | end >> channel.bits; };
    ColorBlock block = {pack(high), pack(low), 0};
    for (size_t i = 0; i < texels.size(); i++)
        block.indices |= NearestIndex(texels[i], expand(high), expand(low)) << 2 * i;
    return block;
}

} // namespace

Bytes ConvertRgtc1ToDxt1(ByteSpan blocks) {
    ByteWriter output;
    for (ByteReader input(blocks); input.Remaining() > 0;)
        output.Write(EncodeChannel(DecodeBc4(input.Read<uint64_t>()), RED_ALONE));
    return output.Finish();
}

Bytes ConvertRgtc2ToDxt5(ByteSpan blocks) {
    ByteWriter output;
    for (ByteReader input(blocks); input.Remaining() > 0;) {
        // A BC4 block has the same layout as the alpha half of a DXT5 block, which comes first.
        output.Write(input.Read<uint64_t>());
        output.Write(EncodeChannel(DecodeBc4(input.Read<uint64_t>()), GREEN_WITH_FULL_RED));
    }
    return output.Finish();
}

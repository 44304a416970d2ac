#include "engine/network/huffman.h"

#include <algorithm>

#include "engine/network/huffman_tree.h"

namespace {

/// The code bits follow the length of the plain text, which is big-endian.
constexpr size_t LENGTH_BITS = 16;

/// Makes `bytes`, which must fit, the content of the message from `offset` on.
void Replace(msg_t& msg, int offset, ByteSpan bytes) {
    std::copy(bytes.begin(), bytes.end(), msg.data + offset);
    msg.cursize = offset + static_cast<int>(bytes.size());
}

} // namespace

void Huff_Compress(msg_t& msg, int offset) {
    if (msg.cursize <= offset)
        return;
    ByteSpan plain = msg.Content().subspan(offset);

    // As in a message, the byte that would hold the next bit is always there.
    Bytes coded = {std::byte(plain.size() >> 8), std::byte(plain.size()), std::byte{}};
    size_t position = LENGTH_BITS;
    auto putBit = [&](bool bit) {
        coded.back() |= std::byte(bit) << position % 8;
        if (++position % 8 == 0)
            coded.emplace_back();
    };

    huff_t tree;
    for (std::byte next : plain) {
        auto byte = std::to_integer<uint8_t>(next);
        Huff_transmit(tree, byte, putBit);
        Huff_addRef(tree, byte);
    }

    if (plain.size() > UINT16_MAX || std::ssize(coded) > msg.maxsize - offset)
        msg.overflowed = true;
    else
        Replace(msg, offset, coded);
}

void Huff_Decompress(msg_t& msg, int offset) {
    if (msg.cursize <= offset)
        return;
    ByteSpan coded = msg.Content().subspan(offset);

    auto byteAt = [&](size_t index) { return index < coded.size() ? std::to_integer<int>(coded[index]) : 0; };
    size_t position = LENGTH_BITS;
    auto getBit = [&] {
        int bit = byteAt(position / 8) >> position % 8 & 1;
        position++;
        return bit;
    };

    huff_t tree;
    Bytes plain(std::min(byteAt(0) << 8 | byteAt(1), msg.maxsize - offset));
    for (std::byte& out : plain) {
        if (position / 8 > coded.size())
            break;
        int symbol = tree.Decode(getBit);
        if (symbol == huff_t::NYT) {
            symbol = 0;
            for (int i = 0; i < 8; i++)
                symbol = symbol << 1 | getBit();
        }
        out = std::byte(symbol);
        Huff_addRef(tree, static_cast<uint8_t>(symbol));
    }
    Replace(msg, offset, plain);
}

/*
 * Encodes pictures as a RoQ video in which no frame leans on another: each carries its own
 * codebook and is drawn from that alone. AppendFrame cuts a picture into 8x8 blocks, averages each
 * into four cells of the codebook and emits a code that points at them. WriteRoQ puts the
 * signature and the size chunk ahead of the frames.
 */
#include "standin/content/video_files.h"

#include <algorithm>
#include <stdexcept>

namespace Content {
namespace {

// Each block uses four 2x2 cells of its own and a codebook has room for 256, so 64 blocks are the
// most, as in a 64x64 picture.
constexpr int MAX_BLOCKS = 64;

void Append(Bytes& out, std::initializer_list<unsigned> bytes) {
    for (unsigned byte : bytes)
        out.push_back(static_cast<std::byte>(byte & 0xFF));
}

void AppendChunk(Bytes& out, unsigned id, unsigned argument, const Bytes& body, unsigned size) {
    // Append keeps the low byte of each number, so shifts are enough to write little-endian
    // fields. The size is that of the body, without these 8 bytes.
    Append(out, {id, id >> 8, size, size >> 8, size >> 16, 0, argument, argument >> 8});
    out.insert(out.end(), body.begin(), body.end());
}

uint8_t Clamp(float value) {
    return static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

/// The codebook and the frame chunks of one picture.
void AppendFrame(Bytes& out, const VideoFrame& frame) {
    auto luma = [&](int x, int y) {
        const auto [r, g, b] = frame.pixels[size_t(y) * frame.width + x];
        return 0.299f * r + 0.587f * g + 0.114f * b;
    };
    Bytes cells2, cells4, codes;
    int block = 0;
    for (int my = 0; my < frame.height; my += 16) {
        for (int mx = 0; mx < frame.width; mx += 16) {
            for (int b = 0; b < 4; b++, block++) {
                const int bx = mx + (b & 1) * 8, by = my + (b >> 1) * 8;
                // Quarter q of the block becomes 2x2 cell 4 * block + q, each of its pixels 2x2 of the picture.
                for (int q = 0; q < 4; q++) {
                    const int qx = bx + (q & 1) * 4, qy = by + (q >> 1) * 4;
                    float y[4] = {}, blue = 0, red = 0;
                    for (int i = 0; i < 16; i++) {
                        const int x = qx + i % 4, row = qy + i / 4;
                        const float l = luma(x, row);
                        // Each luma is the mean of 2x2 pixels, but the colour differences are
                        // means over all 16. Pixel i = 6, in row 1 and column 2, goes to y[1].
                        y[(i / 8) * 2 + (i % 4) / 2] += l / 4;
                        blue += (frame.pixels[size_t(row) * frame.width + x][2] - l) / 16;
                        red += (frame.pixels[size_t(row) * frame.width + x][0] - l) / 16;
                    }
                    Append(cells2, {Clamp(y[0]), Clamp(y[1]), Clamp(y[2]), Clamp(y[3]), Clamp(128 + blue / 1.772f),
                                    Clamp(128 + red / 1.402f)});
                }
                Append(cells4, {unsigned(block) * 4, unsigned(block) * 4 + 1, unsigned(block) * 4 + 2,
                                unsigned(block) * 4 + 3});
                // Code 2 for every block: a word of eight codes ahead of the eight blocks' bytes.
                if (block % 8 == 0)
                    Append(codes, {0xAA, 0xAA});
                Append(codes, {unsigned(block)});
            }
        }
    }
    // The number of 2x2 cells has one byte, in which 0 stands for 256: 64 blocks give 256 % 256 =
    // 0.
    const unsigned count2 = block * 4 % 256;
    Bytes codebook = cells2;
    codebook.insert(codebook.end(), cells4.begin(), cells4.end());
    AppendChunk(out, 0x1002, count2 << 8 | block, codebook, codebook.size());
    AppendChunk(out, 0x1011, 0, codes, codes.size());
}

} // namespace

Bytes WriteRoQ(const std::vector<VideoFrame>& frames) {
    // The first frame sets the size of the whole video, so the others must match it. An empty list
    // makes at() throw std::out_of_range.
    const int width = frames.at(0).width, height = frames.at(0).height;
    if (width % 16 || height % 16 || width * height > MAX_BLOCKS * 64)
        throw std::invalid_argument("a video too large for one codebook a frame");
    Bytes out;
    // Players look for the signature followed by four bytes of 0xFF and the frame rate.
    Append(out, {0x84, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 30, 0});
    Bytes size;
    Append(size, {unsigned(width), unsigned(width) >> 8, unsigned(height), unsigned(height) >> 8, 8, 0, 4, 0});
    AppendChunk(out, 0x1001, 0, size, size.size());
    for (const VideoFrame& frame : frames)
        AppendFrame(out, frame);
    return out;
}

} // namespace Content

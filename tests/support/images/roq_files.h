#pragma once

#include <string_view>

#include "common/bytes.h"

// RoQ videos: made by ffmpeg, or put together chunk by chunk.
namespace Testing {

/// Encodes `frames` frames of an ffmpeg filter source at 30 frames a second, such as "testsrc=s=64x48".
Bytes EncodeRoQ(std::string_view source, int frames);

/// ffmpeg's own decoding: every frame as RGBA rows, one after the other.
Bytes DecodeRoQ(ByteSpan video);

/// The file header, with a frame rate.
Bytes RoQFileHeader(int rate = 30);

/// A chunk with the argument's low byte at 6 and its high byte at 7. `size` overrides the body's length.
Bytes RoQChunk(uint16_t id, uint16_t argument, ByteSpan body, int64_t size = -1);

/// The chunks one after the other.
Bytes Join(std::initializer_list<ByteSpan> parts);

} // namespace Testing

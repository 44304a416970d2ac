/*
 * Produces RoQ videos in two ways and decodes them for comparison. EncodeRoQ and DecodeRoQ run the
 * ffmpeg program on files in a temporary folder that goes when they return, so it must be
 * installed; the other functions assemble chunks by hand, including ones whose stated length is
 * false.
 */
#include "support/images/roq_files.h"

#include "common/format.h"
#include "support/temp_dir.h"

namespace Testing {

Bytes EncodeRoQ(std::string_view source, int frames) {
    TempDir dir;
    // The rate is appended as a further option, as in "testsrc=s=64x48:r=30", so the source needs
    // an option already, and no single quote.
    Shell(Str::Format("ffmpeg -v error -f lavfi -i '%s:r=30' -frames:v %d -f roq '%s' 2>/dev/null", source, frames,
                      dir.Path("v.roq")));
    return ToBytes(dir.Read("v.roq"));
}

Bytes DecodeRoQ(ByteSpan video) {
    TempDir dir;
    const std::string path = dir.Write("v.roq", video);
    // The demuxer reports an error at the end of every file, whose header gives no length.
    return ToBytes(Shell("ffmpeg -v quiet -i '" + path + "' -f rawvideo -pix_fmt rgba -"));
}

Bytes RoQFileHeader(int rate) {
    Bytes header = RoQChunk(0x1084, static_cast<uint16_t>(rate), {}, 0xFFFFFF);
    // RoQChunk writes only three length bytes and a zero; this makes all four 0xFF.
    header[5] = std::byte{0xFF};
    return header;
}

Bytes RoQChunk(uint16_t id, uint16_t argument, ByteSpan body, int64_t size) {
    const uint64_t length = size < 0 ? body.size() : uint64_t(size);
    Bytes chunk;
    // Low bytes come first: id 0x1084 becomes 84 10.
    for (uint64_t value : {uint64_t{id}, uint64_t{id} >> 8, length, length >> 8, length >> 16, uint64_t{0},
                           uint64_t{argument}, uint64_t{argument} >> 8})
        chunk.push_back(static_cast<std::byte>(value & 0xFF));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

Bytes Join(std::initializer_list<ByteSpan> parts) {
    Bytes joined;
    for (ByteSpan part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

} // namespace Testing

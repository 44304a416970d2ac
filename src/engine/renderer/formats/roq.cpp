/*
 * A RoQ video is decoded from memory one chunk at a time. RoQRestart checks the file header and
 * resets the record; after that, each RoQInterrupt call takes one chunk and hands its body to the
 * decoder for its kind. Dimensions size the frames and block offsets, codebooks fill the cell
 * tables, and a frame chunk combines those cells with blocks moved from the last frame. Bad stream
 * data raises BadROQException, while the state field tells the caller when the stream has ended.
 */
#include "engine/renderer/formats/roq.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "common/errors.h"

// Shared by all videos and zero until RoQInitTables has run; before that, every codebook colour
// would come out as opaque black.
RoQTable ROQ_YY_tab, ROQ_UB_tab, ROQ_VR_tab, ROQ_UG_tab, ROQ_VG_tab;

namespace {

constexpr uint16_t ROQ_QUAD_INFO = 0x1001;
constexpr uint16_t ROQ_QUAD_CODEBOOK = 0x1002;
constexpr uint16_t ROQ_QUAD_VQ = 0x1011;
constexpr uint16_t ROQ_QUAD_JPEG = 0x1012;
constexpr uint16_t ROQ_QUAD_HANG = 0x1013;
constexpr uint16_t ROQ_SOUND_MONO = 0x1020;
constexpr uint16_t ROQ_SOUND_STEREO = 0x1021;
constexpr uint16_t ROQ_PACKET = 0x1030;

constexpr int PIXEL_BYTES = 4;
constexpr int MACROBLOCK = 16;
/// An 8x8 block's own offset and those of its four quarters.
constexpr int OFFSETS_PER_BLOCK = 5;

// Assembled from single bytes, so the data needs no alignment and the byte order of the machine
// does not matter.
uint16_t U16(const std::byte* bytes) {
    return static_cast<uint16_t>(static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8);
}

uint8_t U8(std::byte value) {
    return static_cast<uint8_t>(value);
}

/// The bytes of a chunk body, in order.
class BodyReader {
public:
    explicit BodyReader(ByteSpan body) : body_(body) {}

    uint8_t Byte() {
        if (position_ == body_.size()) [[unlikely]]
            throw BadROQException("not enough data for frame");
        return U8(body_[position_++]);
    }

    uint16_t Word() {
        // The position never passes the end, so this subtraction cannot wrap around.
        if (body_.size() - position_ < 2) [[unlikely]]
            throw BadROQException("not enough data for frame");
        position_ += 2;
        return U16(body_.data() + position_ - 2);
    }

private:
    ByteSpan body_;
    size_t position_ = 0;
};

void CheckBuffers(size_t destinationSize, size_t sourceSize) {
    if (destinationSize == 0 || sourceSize == 0) [[unlikely]]
        Sys::Error("ROQ checked_memcpy: zero-length buffer");
}

/// Whether `rows` rows of `rowBytes` at `offset`, a row every `stride` bytes, lie inside a buffer.
bool Inside(int64_t offset, int rows, int rowBytes, int stride, size_t size) {
    // The last row needs only its own bytes, not a whole stride. In a 16x16 frame of 1024 bytes,
    // the last 8x8 block starts at 544 and ends at 544 + 7 * 64 + 32 = 1024; one pixel further on
    // is refused. Only the linear range counts, so a block that crosses the right edge continues
    // in the next row.
    return offset >= 0 && offset + int64_t{rows - 1} * stride + rowBytes <= static_cast<int64_t>(size);
}

/// Copies a square of `side` pixels from a run of codebook pixels into a frame.
void checked_memcpy(std::vector<uint8_t>& destination, int64_t offset, std::span<const uint32_t> cells, size_t first,
                    int side, int stride) {
    // The units differ: `offset` and `stride` are bytes in the frame, `first` is a pixel index
    // into the cells.
    CheckBuffers(destination.size(), cells.size());
    if (!Inside(offset, side, side * PIXEL_BYTES, stride, destination.size()) ||
        first + size_t(side) * side > cells.size()) [[unlikely]]
        throw BadROQException("checked_memcpy out of bounds");
    uint8_t* row = destination.data() + offset;
    for (int y = 0; y < side; y++, row += stride)
        std::memcpy(row, &cells[first + size_t(y) * side], size_t(side) * PIXEL_BYTES);
}

/// Copies a square of `side` pixels from one frame to the same stride in the other.
void checked_memcpy(std::vector<uint8_t>& destination, int64_t offset, const std::vector<uint8_t>& source,
                    int64_t sourceOffset, int side, int stride) {
    CheckBuffers(destination.size(), source.size());
    const int rowBytes = side * PIXEL_BYTES;
    if (!Inside(offset, side, rowBytes, stride, destination.size()) ||
        !Inside(sourceOffset, side, rowBytes, stride, source.size())) [[unlikely]]
        throw BadROQException("checked_memcpy out of bounds");
    for (int y = 0; y < side; y++)
        std::memcpy(destination.data() + offset + int64_t{y} * stride,
                    source.data() + sourceOffset + int64_t{y} * stride, rowBytes);
}

// The order here is the order in which DecodeFrame meets the block codes, so the two must change
// together. In a frame 32 pixels wide, the stride is 128; the last 8x8 block of the second
// macroblock starts at 8 * 128 + 24 * 4 = 1120, and its last quarter at 1120 + 4 * 128 + 16 =
// 1648.
void ComputeBlockOffsets(roqVideo_t& video) {
    constexpr int corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    video.blockOffsets.clear();
    video.blockOffsets.reserve(size_t(video.width / MACROBLOCK) * (video.height / MACROBLOCK) * 4 * OFFSETS_PER_BLOCK);
    for (int y = 0; y < video.height; y += MACROBLOCK) {
        for (int x = 0; x < video.width; x += MACROBLOCK) {
            for (auto [bx, by] : corners) {
                const uint32_t block = (y + by * 8) * video.stride + (x + bx * 8) * PIXEL_BYTES;
                video.blockOffsets.push_back(block);
                for (auto [qx, qy] : corners)
                    video.blockOffsets.push_back(block + qy * 4 * video.stride + qx * 4 * PIXEL_BYTES);
            }
        }
    }
}

void ReadDimensions(roqVideo_t& video, ByteSpan body) {
    // Only RoQRestart sets -1, so one dimensions chunk is accepted for each pass through the file.
    if (video.frameCount != -1)
        throw BadROQException("ROQ_QUAD_INFO may not appear twice");
    // On later passes the size is already known; the chunk's body is then ignored and the buffers
    // are kept.
    if (video.width == 0) {
        if (body.size() < 4)
            throw BadROQException("invalid dimensions");
        const int width = U16(body.data());
        const int height = U16(body.data() + 2);
        if (RoQDimensionsRead)
            RoQDimensionsRead(video, width, height);
        // Whole macroblocks are required because the offsets advance by 16 pixels with no partial
        // blocks. The fields are assigned only after this test, so a refused size leaves the width
        // at 0.
        if (width == 0 || height == 0 || width % MACROBLOCK || height % MACROBLOCK || width > ROQ_MAX_DIMENSION ||
            height > ROQ_MAX_DIMENSION)
            throw BadROQException("invalid dimensions");
        video.width = width;
        video.height = height;
        video.stride = width * PIXEL_BYTES;
        video.currentFrame.assign(size_t(height) * video.stride, 0);
        video.nextFrame.assign(video.currentFrame.size(), 0);
        ComputeBlockOffsets(video);
    }
    // Leaving -1 is what allows DecodeFrame to run.
    video.frameCount = 0;
}

void ReadCodebook(roqVideo_t& video, ByteSpan body, uint8_t low, uint8_t high) {
    // A high byte of 0 means 256 cells; a whole argument of 0, 256 of each size.
    const size_t count2 = high ? high : 256;
    // With a high byte of 0 and a low byte of 5 there are 256 small cells and 5 large ones; with 3
    // and 0 there are 3 small cells and no large ones.
    const size_t count4 = high || low ? low : 256;
    if (body.size() < 6 * count2)
        throw BadROQException("not enough data for codebook");
    // The large cells may be left out altogether, but not in part.
    if (body.size() != 6 * count2 && body.size() != 6 * count2 + 4 * count4)
        throw BadROQException("wrong data size for codebook");

    const std::byte* in = body.data();
    // Six bytes make one 2x2 cell: four brightness values, then one U and one V that all four
    // pixels share. Cells beyond the count keep their earlier contents.
    for (size_t i = 0; i < count2; i++, in += 6) {
        for (int k = 0; k < 4; k++)
            video.cells2[i * 4 + k] = yuv_to_rgb24(U8(in[k]), U8(in[4]), U8(in[5]));
    }
    // The 4x4 and 8x8 cells then stay as they were. They hold copied pixels, so new 2x2 cells do
    // not alter them.
    if (body.size() == 6 * count2)
        return;

    for (size_t i = 0; i < count4; i++, in += 4) {
        uint32_t* cell = &video.cells4[i * 16];
        for (int k = 0; k < 4; k++) {
            // Quarter k of the cell: a and b above c and d.
            const uint32_t* quarter = &video.cells2[U8(in[k]) * 4];
            // Quarter 3 starts at 8 + 2 = 10, the third pixel of the third row in a cell four
            // pixels wide.
            uint32_t* corner = cell + (k >> 1) * 8 + (k & 1) * 2;
            corner[0] = quarter[0];
            corner[1] = quarter[1];
            corner[4] = quarter[2];
            corner[5] = quarter[3];
        }
        uint32_t* doubled = &video.cells8[i * 64];
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                doubled[y * 8 + x] = cell[(y >> 1) * 4 + (x >> 1)];
    }
}

/// The block codes of a frame: two bits each, the high pair of a little-endian word first.
class CodeReader {
public:
    explicit CodeReader(BodyReader& body) : body_(body) {}

    // A new word is fetched only when a code is needed and none is left. Words and argument bytes
    // are interleaved in one body, so fetching earlier would take bytes that belong to a block.
    // The word 0xE400 yields 3, 2, 1, 0 and then four zeros.
    int Next() {
        if (left_ == 0) {
            word_ = body_.Word();
            left_ = 8;
        }
        left_--;
        return (word_ >> (2 * left_)) & 3;
    }

private:
    BodyReader& body_;
    unsigned word_ = 0;
    int left_ = 0;
};

// Code 0 writes nothing, so the quarter keeps what the buffer held, the pixels of the frame before
// the last. Code 1 copies from the last frame, 2 takes one 4x4 cell, and 3 takes four 2x2 cells.
void DecodeQuarter(roqVideo_t& video, uint32_t offset, int code, BodyReader& in) {
    switch (code) {
    case 1:
        checked_memcpy(video.nextFrame, offset, video.currentFrame, int64_t{offset} + video.motionOffsets[in.Byte()], 4,
                       video.stride);
        break;
    case 2: checked_memcpy(video.nextFrame, offset, video.cells4, size_t{in.Byte()} * 16, 4, video.stride); break;
    case 3:
        for (int k = 0; k < 4; k++) {
            const int64_t corner = int64_t{offset} + (k >> 1) * 2 * video.stride + (k & 1) * 2 * PIXEL_BYTES;
            checked_memcpy(video.nextFrame, corner, video.cells2, size_t{in.Byte()} * 4, 2, video.stride);
        }
        break;
    default: break;
    }
}

void DecodeFrame(roqVideo_t& video, ByteSpan body, uint8_t low, uint8_t high) {
    if (video.frameCount < 0)
        throw BadROQException("ROQ_QUAD_INFO must appear before first frame");

    // Both argument bytes are signed: a mean motion for the whole frame, added to the motion of
    // each block.
    const int meanX = static_cast<int8_t>(high);
    const int meanY = static_cast<int8_t>(low);
    // The high four bits of a motion byte are x and the low four y, each offset by 8. With zero
    // means, 0x88 is no motion, and 0x98 gives -4 bytes, a source one pixel to the left.
    for (int m = 0; m < 256; m++)
        video.motionOffsets[m] = -(((m >> 4) - 8 + meanX) * PIXEL_BYTES + ((m & 15) - 8 + meanY) * video.stride);

    BodyReader in(body);
    CodeReader codes(in);
    const std::vector<uint32_t>& offsets = video.blockOffsets;
    for (size_t i = 0; i < offsets.size(); i += OFFSETS_PER_BLOCK) {
        const uint32_t block = offsets[i];
        switch (codes.Next()) {
        case 1:
            checked_memcpy(video.nextFrame, block, video.currentFrame, int64_t{block} + video.motionOffsets[in.Byte()],
                           8, video.stride);
            break;
        case 2: checked_memcpy(video.nextFrame, block, video.cells8, size_t{in.Byte()} * 64, 8, video.stride); break;
        case 3:
            // The code of each quarter is read just before that quarter's own data; reading all
            // four first could fetch the next word too early.
            for (size_t q = 1; q < OFFSETS_PER_BLOCK; q++)
                DecodeQuarter(video, offsets[i + q], codes.Next(), in);
            break;
        default: break;
        }
    }

    // Reached only when every block has been decoded, so an exception on the way leaves the last
    // frame intact for display. The older frame becomes the buffer for the next one.
    std::swap(video.currentFrame, video.nextFrame);
    video.frameCount++;
    video.newFrame = true;
}

} // namespace

void RoQInitTables() {
    for (int i = 0; i < 256; i++) {
        const float x = static_cast<float>(2 * i - 255);
        // The 32 is half of a 1/64 step unit's 64, added so that the later shift by 6 rounds. Red
        // and blue have it in their one chroma term, green in the V term alone.
        ROQ_UB_tab[i] = static_cast<int32_t>(57.204f * x + 32.0f);
        ROQ_VR_tab[i] = static_cast<int32_t>(45.364f * x + 32.0f);
        ROQ_UG_tab[i] = static_cast<int32_t>(-11.51248f * x);
        ROQ_VG_tab[i] = static_cast<int32_t>(32.0f - 23.35248f * x);
        // Repeating the top bits in the low ones stretches 0 to 255 over 0 to 16383, so full
        // brightness stays just below the clamp at 16384.
        ROQ_YY_tab[i] = (i << 6) | (i >> 2);
    }
}

uint32_t yuv_to_rgb24(uint8_t y, uint8_t u, uint8_t v) {
    // Clamps to 0 to 255 while dropping the six fraction bits. For y, u, v of 100, 128, 128 the
    // sums are 6502, 6422 and 6514, which give 101, 100 and 101.
    auto channel = [](int32_t value) -> uint32_t { return value < 0 ? 0 : value < 16384 ? value >> 6 : 255; };
    const int32_t luma = ROQ_YY_tab[y];
    return channel(luma + ROQ_VR_tab[v]) | channel(luma + ROQ_UG_tab[u] + ROQ_VG_tab[v]) << 8 |
           channel(luma + ROQ_UB_tab[u]) << 16 | 0xFF000000u;
}

ByteSpan Read(roqVideo_t& video, size_t n) {
    // Subtracting from the size avoids an overflow in the sum, provided that the position is not
    // past the end. The result is a view into the file data, not a copy.
    if (video.fileData.size() - video.filePos < n)
        throw BadROQException("file truncated");
    video.filePos += n;
    return ByteSpan(video.fileData).subspan(video.filePos - n, n);
}

int RoQReadHeader(roqVideo_t& video) {
    ByteSpan header = Read(video, ROQ_CHUNK_HEADER);
    if (U16(header.data()) != ROQ_SIGNATURE)
        throw BadROQException("file format appears not to be ROQ");
    return U16(header.data() + 6);
}

roqChunk_t RoQInterrupt(roqVideo_t& video) {
    ByteSpan header = Read(video, ROQ_CHUNK_HEADER);
    const uint16_t id = U16(header.data());
    const uint32_t size = U8(header[2]) | U8(header[3]) << 8 | U8(header[4]) << 16;
    const uint8_t low = U8(header[6]);
    const uint8_t high = U8(header[7]);
    // Tested before the id, so even an end marker needs a body of at least one byte.
    if (size == 0 || size > ROQ_MAX_CHUNK_SIZE)
        throw BadROQException("bad frame data size");
    // Taken for every kind of chunk, so skipped and sound chunks are passed over simply by being
    // read here.
    ByteSpan body = Read(video, size);

    roqChunk_t chunk;
    switch (id) {
    case ROQ_QUAD_INFO:
        ReadDimensions(video, body);
        chunk = roqChunk_t::DIMENSIONS;
        break;
    case ROQ_QUAD_CODEBOOK:
        ReadCodebook(video, body, low, high);
        chunk = roqChunk_t::CODEBOOK;
        break;
    case ROQ_QUAD_VQ:
        DecodeFrame(video, body, low, high);
        chunk = roqChunk_t::FRAME;
        break;
    case ROQ_QUAD_JPEG: chunk = roqChunk_t::SKIPPED; break;
    // Refused on purpose, not left undone: a playable video holds neither of these two kinds, so nothing decodes them.
    case ROQ_QUAD_HANG: throw BadROQException("ROQ_QUAD_HANG not implemented");
    case ROQ_SOUND_MONO:
    case ROQ_SOUND_STEREO: chunk = roqChunk_t::SOUND; break;
    case ROQ_PACKET: throw BadROQException("ROQ_PACKET not implemented");
    case ROQ_SIGNATURE: video.state = ROQ_ENDED; return roqChunk_t::END;
    default: throw BadROQException("unknown roq_id command");
    }
    // A file may also end without a marker. The chunk just decoded is still returned, so a last
    // frame is not lost.
    if (video.filePos == video.fileData.size())
        video.state = ROQ_ENDED;
    return chunk;
}

void RoQRestart(roqVideo_t& video) {
    video.filePos = 0;
    video.newFrame = false;
    // Must follow the rewind, and throws before the state is set to playing, so a file with a
    // wrong header does not start.
    RoQReadHeader(video);
    video.frameCount = -1;
    video.state = ROQ_PLAYING;
    // Without this, codes that refer to cells or frames not yet sent would show remains of the
    // previous pass.
    video.cells2.fill(0);
    video.cells4.fill(0);
    video.cells8.fill(0);
    std::ranges::fill(video.currentFrame, 0);
    std::ranges::fill(video.nextFrame, 0);
}

/*
 * Checks the RoQ video decoder on streams built chunk by chunk, and against the frames that ffmpeg
 * decodes from the same file. Video opens a stream as a player would; after that each RoQInterrupt
 * handles one chunk, and Play repeats this until the state changes or an exception ends it.
 * Dimensions must come before the first frame, and a codebook before the frames that use its
 * cells. Decoded pixels are read from currentFrame, which a later frame replaces.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/renderer/formats/roq.h"
#include "standin/content/video_files.h"
#include "support/images/image_files.h"
#include "support/images/roq_files.h"

namespace {

using namespace Testing;

constexpr uint16_t INFO = 0x1001, CODEBOOK = 0x1002, VQ = 0x1011, SKIP = 0x1012;

// The sizes are written as 16-bit numbers with the low byte first: 4112 is 0x1010 and becomes
// 0x10, 0x10.
Bytes Dimensions(int width, int height) {
    return RoQChunk(INFO, 0, MakeBytes({width, width >> 8, height, height >> 8, 8, 0, 4, 0}));
}

/// A video that has been opened, as the player opens one.
struct Video : roqVideo_t {
    explicit Video(Bytes file) {
        RoQInitTables();
        fileData = std::move(file);
        RoQReadHeader(*this);
        // The count is -1 until the dimensions have been read, which makes it 0; each frame then
        // adds one.
        frameCount = -1;
        state = ROQ_PLAYING;
    }

    /// Decodes chunks until the video ends or fails, and returns the error.
    std::string Play() {
        try {
            while (state == ROQ_PLAYING)
                RoQInterrupt(*this);
        } catch (const BadROQException& e) {
            return e.what();
        }
        return "";
    }

    uint32_t Pixel(int x, int y) const {
        uint32_t pixel;
        // The stride is in bytes and a pixel takes four. Copying into an integer lets a pixel be
        // compared directly with the value of yuv_to_rgb24.
        std::memcpy(&pixel, &currentFrame.at(size_t(y) * stride + x * 4), 4);
        return pixel;
    }
};

TEST(RoQ, RefusesMalformedStreams) {
    const Bytes header = RoQFileHeader();
    const Bytes sized = Join({header, Dimensions(16, 16)});
    const Bytes big(ROQ_MAX_CHUNK_SIZE);
    Bytes anyByte5 = RoQChunk(SKIP, 0, big);
    // A chunk header holds the type in two bytes, the size in four and the argument in two, so
    // byte 5 is the highest byte of the size. The decoder must ignore it: the chunk still counts
    // as 65536 bytes, the largest size allowed.
    anyByte5[5] = std::byte{0xFF};
    // Code 1 for the first block, whose source would then lie above the frame.
    const Bytes motionAbove = RoQChunk(VQ, 0, MakeBytes({0, 0x40, 0xFF}));
    // An empty error means that the stream must play to its end. A codebook's argument holds the
    // count of 2x2 cells in its high byte and of 4x4 cells in its low byte, at 6 and 4 bytes each.
    // 0x0200 needs 12 bytes and gets 11; 0x0101 needs 10 and gets 9.
    const struct {
        const char* what;
        Bytes file;
        std::string error;
    } cases[] = {
        {"size 0", Join({header, RoQChunk(SKIP, 0, {}, 0)}), "bad frame data size"},
        {"size 65537", Join({header, RoQChunk(SKIP, 0, big, 0x10001)}), "bad frame data size"},
        {"size 65536", Join({header, anyByte5}), ""},
        {"cut in a chunk header", Join({header, MakeBytes({0x12, 0x10, 1})}), "file truncated"},
        {"cut in a body", Join({header, RoQChunk(SKIP, 0, MakeBytes({1, 2}), 3)}), "file truncated"},
        {"frame first", Join({header, RoQChunk(VQ, 0, MakeBytes({0, 0}))}),
         "ROQ_QUAD_INFO must appear before first frame"},
        {"sized twice", Join({sized, Dimensions(16, 16)}), "ROQ_QUAD_INFO may not appear twice"},
        {"width not of 16", Join({header, Dimensions(24, 16)}), "invalid dimensions"},
        {"no height", Join({header, Dimensions(16, 0)}), "invalid dimensions"},
        {"too wide", Join({header, Dimensions(4112, 16)}), "invalid dimensions"},
        {"short dimensions", Join({header, RoQChunk(INFO, 0, MakeBytes({16, 0}))}), "invalid dimensions"},
        {"hang", Join({header, RoQChunk(0x1013, 0, MakeBytes({0}))}), "ROQ_QUAD_HANG not implemented"},
        {"packet", Join({header, RoQChunk(0x1030, 0, MakeBytes({0}))}), "ROQ_PACKET not implemented"},
        {"unknown", Join({header, RoQChunk(0x1003, 0, MakeBytes({0}))}), "unknown roq_id command"},
        {"codebook short of its 2x2 cells", Join({header, RoQChunk(CODEBOOK, 0x0200, Bytes(11))}),
         "not enough data for codebook"},
        {"codebook short of its 4x4 cells", Join({header, RoQChunk(CODEBOOK, 0x0101, Bytes(9))}),
         "wrong data size for codebook"},
        {"frame short of its codes", Join({sized, RoQChunk(VQ, 0, MakeBytes({0}))}), "not enough data for frame"},
        {"frame short of a block's byte", Join({sized, RoQChunk(VQ, 0, MakeBytes({0, 0x80}))}),
         "not enough data for frame"},
        {"motion from outside", Join({sized, motionAbove}), "checked_memcpy out of bounds"},
        {"sound between frames", Join({sized, RoQChunk(0x1020, 0, MakeBytes({0}))}), ""},
    };
    for (const auto& row : cases) {
        Video video(row.file);
        EXPECT_EQ(video.Play(), row.error) << row.what;
        if (row.error.empty()) {
            EXPECT_EQ(video.state, ROQ_ENDED) << row.what;
        }
    }
}

TEST(RoQ, RefusesFilesOfOtherKinds) {
    roqVideo_t video;
    video.fileData = MakeBytes({0x84, 0x11, 0, 0, 0, 0, 30, 0});
    EXPECT_THROW(RoQReadHeader(video), BadROQException);
    video = {};
    video.fileData = RoQFileHeader(0);
    // Failure is signalled by the exception alone; 0 is a value that an accepted header can
    // return.
    EXPECT_EQ(RoQReadHeader(video), 0);
}

TEST(RoQ, CodebookOfArgumentZeroHasAllCells) {
    // A count of 0 stands for 256. The 2x2 cells take 256 * 6 = 1536 bytes, and 256 cells of 4x4
    // add 1024 to make 2560. With the smaller size there are no 4x4 cells, so cells4 and the
    // enlarged cells8 stay zero.
    for (auto [size, fourByFour] : {std::pair{1536, false}, {2560, true}}) {
        Bytes body(size, std::byte{200});
        Video video(Join({RoQFileHeader(), RoQChunk(CODEBOOK, 0, body)}));
        EXPECT_EQ(video.Play(), "");
        EXPECT_EQ(video.cells2[255 * 4 + 3], yuv_to_rgb24(200, 200, 200)) << size;
        EXPECT_EQ(video.cells4[255 * 16 + 15], fourByFour ? video.cells2[200 * 4 + 3] : 0) << size;
        EXPECT_EQ(video.cells8[255 * 64 + 63], fourByFour ? video.cells2[200 * 4 + 3] : 0) << size;
    }
}

/// Four 2x2 cells, each pixel of its own grey, and one 4x4 cell made of them in order.
Bytes Codebook() {
    Bytes body;
    // The brightness runs from 20 to 170 in steps of 10, so a pixel taken from the wrong cell or
    // corner shows up. Both colour values are 128, which is neutral grey.
    for (int cell = 0; cell < 4; cell++) {
        for (int k = 0; k < 4; k++)
            body.push_back(std::byte(20 + 10 * (cell * 4 + k)));
        body.insert(body.end(), {std::byte{128}, std::byte{128}});
    }
    return RoQChunk(CODEBOOK, 0x0401, Join({body, MakeBytes({0, 1, 2, 3})}));
}

TEST(RoQ, DecodesEveryBlockCode) {
    // Frame 1: cells8 at the top left; the top right split into a 4x4 cell and four 2x2 cells.
    const Bytes frame1 = RoQChunk(VQ, 0, MakeBytes({0x00, 0xBB, 0, 0, 3, 2, 1, 0}));
    // Frame 2, with a mean motion of (1, 1): the bottom right from the top left; the rest skipped.
    const Bytes frame2 = RoQChunk(VQ, 0x0101, MakeBytes({0x00, 0x01, 0xFF}));
    // Frame 3: the bottom right from the same place.
    const Bytes frame3 = RoQChunk(VQ, 0, MakeBytes({0x00, 0x01, 0x88}));
    Video video(Join({RoQFileHeader(), Dimensions(16, 16), Codebook(), frame1, frame2, frame3}));

    // These rebuild the expected picture from the codebook's formula without the decoder. For
    // example, cell4(3, 1) is corner 3 of cell 1, with the brightness 20 + 10 * 7 = 90.
    auto cell2 = [](int cell, int x, int y) { return yuv_to_rgb24(20 + 10 * (cell * 4 + y * 2 + x), 128, 128); };
    auto cell4 = [&](int x, int y) { return cell2(y / 2 * 2 + x / 2, x % 2, y % 2); };
    auto frame1At = [&](int x, int y) -> uint32_t {
        if (x < 8 && y < 8)
            return cell4(x / 2, y / 2);
        if (x < 12 && y < 4)
            return cell4(x - 8, y);
        // The four cells were given in the order 3, 2, 1, 0, so the position within the quarter is
        // subtracted from 3.
        if (x < 16 && y < 4)
            return cell2(3 - (y / 2 * 2 + (x - 12) / 2), x % 2, y % 2);
        return 0;
    };

    // The three chunks are the dimensions, the codebook and the first frame.
    for (int i = 0; i < 3; i++)
        RoQInterrupt(video);
    // Each of the four 8x8 blocks has one entry for itself and four for its quarters, which makes
    // 20.
    ASSERT_EQ(video.blockOffsets.size(), 20u);
    EXPECT_EQ(video.blockOffsets[5 * 3 + 4], uint32_t(12 * 64 + 12 * 4)); // bottom right's last quarter
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(video.Pixel(x, y), frame1At(x, y)) << x << ',' << y;

    // Skipped blocks are zero here although frame 1 drew on them: the decoder alternates between
    // two buffers, and the second one has not been drawn on yet.
    RoQInterrupt(video);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(video.Pixel(x, y), x >= 8 && y >= 8 ? frame1At(x - 8, y - 8) : 0) << x << ',' << y;

    EXPECT_EQ(video.Play(), "");
    EXPECT_EQ(video.frameCount, 3);
    EXPECT_EQ(video.Pixel(15, 15), frame1At(7, 7));
    EXPECT_EQ(video.Pixel(7, 7), frame1At(7, 7)) << "a skipped block keeps the frame before the last";

    // A restart clears the picture and the count. The next chunk is the dimensions again, which
    // must be accepted a second time and set the count to 0.
    RoQRestart(video);
    EXPECT_EQ(std::tuple(video.frameCount, video.state, video.Pixel(0, 0)), std::tuple(-1, ROQ_PLAYING, 0u));
    RoQInterrupt(video);
    EXPECT_EQ(std::tuple(video.frameCount, video.width), std::tuple(0, 16));
    RoQInterrupt(video);
    RoQInterrupt(video);
    EXPECT_EQ(video.Pixel(0, 0), frame1At(0, 0));
}

TEST(RoQ, MatchesFfmpegFrames) {
    constexpr int FRAMES = 40;
    const Bytes file = EncodeRoQ("testsrc2=s=64x48", FRAMES);
    const Bytes theirs = DecodeRoQ(file);
    Video video(file);
    std::vector<uint8_t> ours;
    while (video.state == ROQ_PLAYING) {
        // The frame has to be copied as soon as its chunk is done, before the next one is decoded.
        // Other chunks give no picture.
        if (RoQInterrupt(video) == roqChunk_t::FRAME)
            ours.insert(ours.end(), video.currentFrame.begin(), video.currentFrame.end());
    }
    EXPECT_EQ(video.frameCount, FRAMES);
    EXPECT_EQ(video.filePos, file.size());
    ASSERT_EQ(ours.size(), theirs.size());

    int largest = 0;
    for (size_t i = 0; i < ours.size(); i++)
        largest = std::max(largest, std::abs(int(ours[i]) - int(theirs[i])));
    // The colour tables round differently from ffmpeg's own conversion.
    EXPECT_LE(largest, 3);
}

TEST(RoQ, SampleWriterGivesWhatFfmpegAndWeDecode) {
    using Pixel = std::array<uint8_t, 3>;
    const Pixel orange{240, 130, 20}, teal{20, 160, 150};
    auto frame = [](Pixel left, Pixel right) {
        Content::VideoFrame frame{32, 16, {}};
        // The colours meet at column 16, on the border between two 16x16 blocks, so no block has
        // to hold both.
        for (int i = 0; i < 32 * 16; i++)
            frame.pixels.push_back(i % 32 < 16 ? left : right);
        return frame;
    };
    const Bytes file = Content::WriteRoQ({frame(orange, teal), frame(teal, orange)});
    const Bytes theirs = DecodeRoQ(file);
    ASSERT_EQ(theirs.size(), 2u * 32 * 16 * 4);
    // Pixels are numbered through both frames. 4 * 32 + 3 is row 4, column 3 of the first; 512 =
    // 32 * 16 begins the second, where the colours have changed sides.
    for (auto [at, color] : {std::pair{4 * 32 + 3, orange}, {9 * 32 + 30, teal}, {512 + 3, teal}, {512 + 30, orange}})
        for (int channel = 0; channel < 3; channel++)
            EXPECT_NEAR(int(theirs[at * 4 + channel]), color[channel], 4) << at;

    Video video(file);
    std::vector<uint8_t> ours;
    while (video.state == ROQ_PLAYING)
        if (RoQInterrupt(video) == roqChunk_t::FRAME)
            ours.insert(ours.end(), video.currentFrame.begin(), video.currentFrame.end());
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); i++)
        ASSERT_NEAR(ours[i], int(theirs[i]), 3) << i;
}

} // namespace

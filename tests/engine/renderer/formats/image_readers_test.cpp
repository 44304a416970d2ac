/*
 * Checks the image readers, the image writers and the CRN transcoding against outside tools,
 * patched files and a fake transcoder. Most tests build a file in memory, damage or patch it with
 * Cut or WithWords, pass it through Reading, and then look at the image and the messages in the
 * report. The comparisons with outside tools run shell commands in a temporary directory, so those
 * tools must be installed. The helpers that make DDS and KTX files fill each stored level or face
 * with its own number, which lets a test see whether the data arrives in order.
 */
#include <gmock/gmock.h>

#include "engine/renderer/formats/crn.h"
#include "engine/renderer/formats/image_writer.h"
#include "support/images/image_files.h"
#include "support/temp_dir.h"

namespace {

using namespace Testing;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using enum ImageReport::Severity;

constexpr Rgba ORANGE = {255, 128, 0, 255};

// Runs a reader once, in the constructor, and keeps what it returned beside what it reported. The
// name "f" is the one that the message checks look for.
struct Reading {
    Reading(ImageReader read, ByteSpan bytes, uint8_t alpha = 255) : image(read({"f", bytes, alpha}, report)) {}

    // Must stay declared before the image: members are initialised in this order, and the reader
    // writes to the report while the image is being initialised.
    ImageReport report;
    std::optional<Image> image;
};

int LargestDifference(ByteSpan a, ByteSpan b) {
    // Two bytes differ by at most 255, so 256 for unequal sizes exceeds any tolerance used here.
    int largest = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); i++)
        largest = std::max(largest, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    return largest;
}

// Takes the file by value, so the caller's copy stays whole and can be cut again for another case.
Bytes Cut(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

// Builds an 18-byte header and a two-byte image ID, which the reader must skip to reach the
// pixels. Width and height are stored low byte first. The descriptor byte after the pixel size is
// 0, which puts the bottom row first.
Bytes Tga(int type, int pixelSize, int width, int height, std::initializer_list<int> data = {}, int colorMap = 0) {
    ByteWriter file;
    file.Append(MakeBytes({2, colorMap, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, width, width >> 8, height, height >> 8}));
    file.Append(MakeBytes({pixelSize, 0, 'i', 'd'}));
    file.Append(MakeBytes(data));
    return file.Finish();
}

TEST(ImageReaders, AgreeWithOutsideTools) {
    // The make command must leave its result in a file called out. The decode command prints the
    // expected RGBA bytes, either from that file or, where the encoding loses nothing, from in.png
    // itself.
    struct Case {
        ImageReader read;
        std::string_view make;
        int tolerance = 0;
        std::string_view decode = "convert out -depth 8 rgba:-";
    };
    const Case cases[] = {
        {LoadPNG, "convert in.png png32:out"},
        {LoadPNG, "convert in.png -colors 7 png8:out"},
        {LoadPNG, "convert in.png -depth 16 png64:out", 1},
        {LoadPNG, "convert in.png -alpha off -interlace PNG png24:out"},
        {LoadPNG, "convert in.png -alpha off -colorspace Gray -depth 2 png:out"},
        {LoadPNG, "convert in.png -colorspace Gray -define png:color-type=4 png:out"},
        {LoadPNG, "convert in.png -alpha off -transparent red -define png:color-type=2 png:out"},
        {LoadJPG, "convert in.png -interlace JPEG jpg:out", 2},
        {LoadJPG, "convert in.png -colorspace Gray jpg:out", 2},
        {LoadWEBP, "cwebp -quiet -lossless -exact in.png -o out", 0, "convert in.png -depth 8 rgba:-"},
        {LoadWEBP, "cwebp -quiet in.png -o out", 0, "dwebp -quiet out -pam -o - | convert pam:- rgba:-"},
        {LoadTGA, "ffmpeg -v error -i in.png -y -pix_fmt bgra -c targa -rle 1 -f image2 out", 0,
         "convert in.png -depth 8 rgba:-"},
        // Blue, green, red and alpha bytes, with masks that say so.
        {LoadDDS, "nvcompress -nocuda -rgb in.png out >/dev/null", 0, "convert in.png -depth 8 rgba:-"},
        {LoadDDS, "nvcompress -nocuda -rgb -nomips in.png out >/dev/null", 0, "convert in.png -depth 8 rgba:-"},
        {LoadDDS, "convert in.png -define dds:compression=none dds:out", 0, "convert in.png -depth 8 rgba:-"},
    };
    TempDir dir;
    auto run = [&](std::string_view command) { return Shell(Str::Format("cd '%s' && %s", dir.Path(), command)); };
    // Columns 16 to 20 get an alpha of 0.4, the others stay opaque. Neither 21 nor 13 is a
    // multiple of 4, so a reader that gets row padding wrong shows up in the comparison.
    run("convert -size 21x13 gradient:red-blue -fill lime -draw 'rectangle 0,2 5,6' -alpha set -channel A "
        "-fx 'i > 15 ? 0.4 : 1' -depth 8 in.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        // This has to run before the reading below, since each case overwrites the out file of the
        // one before.
        std::string expected = run(Str::Format("%s && %s", c.make, c.decode));
        Reading reading(c.read, AsBytes(dir.Read("out")));
        ASSERT_TRUE(reading.image);
        EXPECT_EQ(reading.image->width, 21);
        EXPECT_TRUE(reading.report.messages.empty());
        // The tolerance is per byte: 0 asks for equality, while the JPEG cases allow 2 for
        // differences in rounding between decoders.
        EXPECT_LE(LargestDifference(reading.image->Data(), AsBytes(expected)), c.tolerance);
    }
}

TEST(ImageReaders, RefuseBadFilesAndSayWhy) {
    struct Case {
        ImageReader read;
        Bytes file;
        std::string_view text;
        ImageReport::Severity severity = WARNING;
    };
    // The cases below patch these files with pairs of byte offset and new 32-bit value. In a DDS
    // file, for instance, {16, 100} sets the width to 100 and {28, 17} the number of mip levels to
    // 17.
    const Bytes dxt = MakeDds("DXT1", 8, 8, 4), raw = MakeDds("", 8, 8), ktx = MakeKtx(PixelFormat::RGBA8, 4, 4, 3);
    const Bytes jpeg = MakeJpeg(8, 8, ORANGE);
    // The frame marker FF C0 is followed by a two-byte length and one byte of precision, so the
    // height starts 5 bytes after the marker and the width follows it. Writing 0x00800080 there
    // stores the bytes 80 00 80 00, which JPEG reads high byte first as 32768 by 32768. Times 4
    // that is 2^32, which wraps to the 0 in the expected message.
    const size_t jpegSize = AsText(jpeg).find("\xFF\xC0") + 5;
    // Several cases sit right at a limit. A KTX header takes 64 bytes, so a cut to 63 fails on the
    // header and a cut to 64 gets as far as the next check. A key and value size of 0xFFFFFFF0
    // would wrap to 48 if the 64 were added to it in 32 bits, and must still be refused.
    const Case cases[] = {
        {LoadDDS, ktx, "invalid DDS id"},
        {LoadDDS, Cut(dxt, 100), "invalid DDS header"},
        {LoadDDS, Cut(dxt, dxt.size() - 1), "is truncated"},
        {LoadDDS, WithWords(dxt, {{28, 17}}), "too many mip levels (17 > 16)"},
        {LoadDDS, WithWords(dxt, {{16, 100}}), "not power of two: width (100), height (8)"},
        {LoadDDS, WithWords(dxt, {{16, 0}}), "unsupported size of 0×8"},
        {LoadDDS, WithWords(raw, {{16, 65540}}), "unsupported size of 65540×8"},
        {LoadDDS, WithWords(dxt, {{112, 0x200}}), "unsupported compressed volume texture"},
        {LoadDDS, WithWords(dxt, {{112, 0x200}, {16, 64}}), "cube map and height (8) != width (64)"},
        {LoadDDS, WithWords(raw, {{112, 0x200000}, {8, 0x800000}, {24, 257}}), "too many layers (257 > 256)"},
        {LoadDDS, MakeDds("DX10", 4, 4), "FOURCC 0x30315844 is unsupported"},
        {LoadDDS, WithWords(raw, {{88, 24}}), "RGB bit depth (24) is unsupported"},
        {LoadDDS, WithWords(raw, {{92, 0x3FF00000}, {96, 0xFFC00}, {100, 0x3FF}, {104, 0xC0000000}}),
         "channel masks (0x3ff00000 0x000ffc00 0x000003ff 0xc0000000) are unsupported"},
        {LoadDDS, WithWords(raw, {{92, 0xFF}, {96, 0xFF}, {100, 0xFF0000}}),
         "channel masks (0x000000ff 0x000000ff 0x00ff0000 0x00000000) are unsupported"},
        {LoadDDS, WithWords(raw, {{104, 0xFF000000}}), "channel masks (0x00000000 0x00000000 0x00000000 0xff000000)"},
        {LoadKTX, Cut(ktx, 63), "has an invalid format"},
        {LoadKTX, Cut(ktx, 64), "bad bytesOfKeyValueData"},
        {LoadKTX, WithWords(ktx, {{60, 0xFFFFFFF0}}), "bad bytesOfKeyValueData"},
        {LoadKTX, Cut(ktx, ktx.size() - 1), "bad header or texture data"},
        {LoadKTX, WithWords(ktx, {{36, 2048}, {40, 2048}}), "bad header or texture data"},
        {LoadKTX, WithWords(ktx, {{64, 0xFFFFFFFF}}), "bad header or texture data"},
        {LoadKTX, MakeKtx(PixelFormat::RGBA8, 4, 2, 1, 6), "bad header or texture data"},
        {LoadKTX, WithWords(ktx, {{12, 7}}), "unknown endianness value '7'"},
        {LoadKTX, WithWords(ktx, {{20, 4}}), "isn't supported. Header glTypeSize '4' should be 1"},
        {LoadKTX, WithWords(ktx, {{56, 17}}), "too large ('17' > '16')"},
        {LoadKTX, WithWords(ktx, {{28, 0x83F1}}), "unsupported glInternalFormat value '33777'"},
        {LoadPNG, Cut(MakePng(8, 8, ORANGE), 20), "first exception handler"},
        {LoadPNG, MakePng(65540, 1, ORANGE), "unsupported size of 65540×1"},
        {LoadJPG, {}, "could not be decoded"},
        {LoadJPG, Cut(jpeg, 100), "could not be decoded"},
        {LoadJPG, WithWords(jpeg, {{jpegSize, 0x00800080}}), "invalid format: 32768x32768*4=0, components: 3", DROP},
        {LoadWEBP, jpeg, "has an invalid format"},
        {LoadTGA, Cut(Tga(2, 24, 1, 1), 17), "is truncated"},
        {LoadTGA, Tga(2, 24, 1, 1, {1, 2}), "is truncated"},
        {LoadTGA, Tga(10, 24, 2, 2, {0x82, 1, 2, 3}), "is truncated"},
        {LoadTGA, Tga(1, 8, 1, 1, {}, 1), "unsupported image type (1)", DROP},
        {LoadTGA, Tga(2, 24, 1, 1, {}, 1), "has color map", DROP},
        {LoadTGA, Tga(10, 16, 1, 1), "unsupported pixel size (16)", DROP},
        {LoadTGA, Tga(3, 16, 1, 1), "illegal pixel_size (16)", DROP},
        {LoadTGA, Tga(2, 24, 32768, 16384), "invalid image size", DROP},
        {LoadCRN, jpeg, "no CRN transcoder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reading reading(c.read, c.file);
        EXPECT_FALSE(reading.image);
        // Fatal, because back() below needs at least one message.
        ASSERT_FALSE(reading.report.messages.empty());
        // The last message is the one compared, as a reader may report more than one.
        EXPECT_THAT(reading.report.messages.back().text, testing::AllOf(HasSubstr("'f'"), HasSubstr(c.text)));
        EXPECT_EQ(reading.report.messages.back().severity, c.severity);
    }
}

TEST(DdsReader, PlacesUncompressedChannelsByTheirMasks) {
    // Each mask picks the stored byte that supplies a channel. The pixel bytes are 1, 2, 3, 4, so
    // a red mask of 0xFF0000 picks the third and gives 3. If the other masks are set and the alpha
    // mask is 0, alpha becomes 255.
    const struct {
        uint32_t red, green, blue, alpha;
        Rgba pixel;
    } cases[] = {
        {0xFF, 0xFF00, 0xFF0000, 0xFF000000, {1, 2, 3, 4}},
        {0xFF0000, 0xFF00, 0xFF, 0xFF000000, {3, 2, 1, 4}},
        {0xFF0000, 0xFF00, 0xFF, 0, {3, 2, 1, 255}},
        {0xFF00, 0xFF0000, 0xFF000000, 0xFF, {2, 3, 4, 1}},
        // Without masks, the bytes are taken in the order in which they are stored.
        {0, 0, 0, 0, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        Bytes file = WithWords(MakeDds("", 2, 1), {{92, c.red}, {96, c.green}, {100, c.blue}, {104, c.alpha}});
        // Pixel data starts at byte 128. The word 0x04030201 is stored low byte first, as 1, 2, 3,
        // 4, once for each of the two pixels.
        file = WithWords(file, {{128, 0x04030201}, {132, 0x04030201}});
        Reading reading(LoadDDS, file);
        EXPECT_THAT(ToPixels(reading.image.value().Data()), ElementsAre(c.pixel, c.pixel));
        EXPECT_TRUE(reading.report.messages.empty());
    }
}

TEST(ImageReaders, KeepWhatThereIsOfATruncatedPicture) {
    for (auto [read, file] : {std::pair{&LoadPNG, MakePng(64, 64, ORANGE)}, {&LoadJPG, MakeJpeg(64, 64, ORANGE)}}) {
        // Losing the last 20 bytes leaves the headers whole, so the reader returns an image and
        // reports the damage too, unlike the shorter cuts that are refused above.
        Reading reading(read, Cut(file, file.size() - 20));
        EXPECT_TRUE(reading.image);
        ASSERT_EQ(reading.report.messages.size(), 2);
        EXPECT_THAT(reading.report.messages[1].text, HasSubstr("image 'f'"));
    }
}

TEST(ImageReaders, TgaRowsGoUpwardsAndPacketsCrossThem) {
    // Packet 0x00 holds one literal pixel, and 0xFF repeats its pixel 0x7F + 1 = 128 times, of
    // which only 3 still fit. The run therefore crosses from the bottom row into the top one and
    // must stop at the end of the image.
    Reading packed(LoadTGA, Tga(10, 24, 2, 2, {0x00, 1, 2, 3, 0xFF, 4, 5, 6}), 9);
    // Pixels are stored blue, green, red, so 1, 2, 3 becomes {3, 2, 1}. The 9 is the alpha given
    // to the reader, which fills in for files without one.
    Rgba first = {3, 2, 1, 9}, run = {6, 5, 4, 9};
    EXPECT_THAT(ToPixels(packed.image.value().Data()), ElementsAre(run, run, first, run));

    Reading grey(LoadTGA, Tga(3, 8, 1, 2, {10, 20}));
    EXPECT_THAT(ToPixels(grey.image.value().Data()), ElementsAre(Rgba{20, 20, 20, 255}, Rgba{10, 10, 10, 255}));
}

TEST(ImageReaders, DeliverEveryLevelAndFaceInOrder) {
    // Swapping whole words changes no data, whose bytes are all alike.
    Bytes swapped = MakeKtx(PixelFormat::DXT1, 128, 128, 8, 6);
    // Starts after the 12-byte identifier, which has no byte order. The endianness field is
    // swapped along with the rest, and that tells the reader to swap back. The loop stops on
    // equality, so what follows the identifier must be a whole number of words.
    for (auto word = swapped.begin() + 12; word != swapped.end(); word += 4)
        std::reverse(word, word + 4);

    // entries counts the stored pieces, one for each level of each face: 8 levels of 6 faces make
    // 48. numLayers is 0 for a picture that is no cube map.
    struct Case {
        ImageReader read;
        Bytes file;
        int numMips, numLayers;
        size_t entries, totalBytes;
    };
    // Block compressed levels never take less than one block, so 16 DXT1 levels from 4×4 down take
    // 16 * 8 = 128 bytes. A level count of 0 is read as 1. The file cut after 128 + 40000 bytes
    // holds just its first level of 100 * 100 * 4 bytes, and keeps its count of 3 with a single
    // entry.
    const Case cases[] = {
        {LoadDDS, MakeDds("DXT1", 256, 128, 9), 9, 0, 9, 21864},
        {LoadDDS, MakeDds("DXT1", 4, 4, 16), 16, 0, 16, 128},
        {LoadDDS, WithWords(MakeDds("DXT5", 8, 8, 4), {{8, 0}}), 1, 0, 1, 64},
        {LoadDDS, WithWords(MakeDds("DXT5", 8, 8), {{112, 0x200000}, {8, 0x800000}}), 1, 0, 1, 64},
        {LoadDDS, Cut(MakeDds("", 100, 100, 3), 128 + 40000), 3, 0, 1, 40000},
        {LoadKTX, MakeKtx(PixelFormat::RGBA8, 64, 64, 7), 7, 0, 7, 21844},
        {LoadKTX, WithWords(MakeKtx(PixelFormat::RGBA8, 2, 2), {{56, 0}}), 1, 0, 1, 16},
        {LoadKTX, MakeKtx(PixelFormat::DXT1, 4, 4, 16), 16, 0, 16, 128},
        {LoadKTX, swapped, 8, 6, 48, 6 * 10936},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        const Image image = Reading(c.read, c.file).image.value();
        EXPECT_EQ(image.numMips, c.numMips);
        EXPECT_EQ(image.numLayers, c.numLayers);
        // Fatal, so that the loop below doesn't ask for data past the last entry.
        ASSERT_EQ(image.Levels().size(), c.entries);
        size_t total = 0;
        for (size_t i = 0; i < c.entries; i++) {
            // The test files number their pieces from 1 in file order, so a piece that is swapped,
            // shifted or of the wrong length shows a foreign byte.
            EXPECT_THAT(ToBytes(image.Data(i)), Each(static_cast<std::byte>(i + 1)));
            total += image.Data(i).size();
        }
        EXPECT_EQ(total, c.totalBytes);
    }
}

// A reader knows from the header what the picture will take, and refuses one past its bound before it decodes it,
// without a message of its own: its caller says whose bound it is.
TEST(ImageReaders, RefuseAPicturePastTheirBoundAsTheHeaderTellsIt) {
    // The last value is the decoded size with all levels and faces. For the cube map, one face
    // takes 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8 = 10936 bytes.
    const std::tuple<ImageReader, Bytes, uint64_t> cases[] = {
        {LoadPNG, MakePng(64, 32, ORANGE), 64 * 32 * 4},
        {LoadJPG, MakeJpeg(64, 32, ORANGE), 64 * 32 * 4},
        {LoadTGA, MakeTga(64, 32, ORANGE), 64 * 32 * 4},
        {LoadDDS, MakeDds("DXT1", 256, 128, 9), 21864},
        {LoadKTX, MakeKtx(PixelFormat::DXT1, 128, 128, 8, 6), 6 * 10936},
    };
    for (const auto& [read, file, bytes] : cases) {
        SCOPED_TRACE(bytes);
        // The bound is inclusive: a picture of exactly that size is read, and one byte less
        // refuses it.
        for (const uint64_t bound : {bytes, bytes - 1}) {
            ImageReport report;
            const std::optional<Image> image = read({.name = "f", .bytes = file, .maxBytes = bound}, report);
            EXPECT_EQ(image.has_value(), bound == bytes);
            EXPECT_EQ(report.passesBound, bound != bytes);
            EXPECT_THAT(report.messages, testing::IsEmpty());
            EXPECT_EQ(image ? image->TotalBytes() : bytes, bytes);
        }
    }
}

TEST(ImageWriters, OutsideToolsSeeTheFrameUpright) {
    // The writers take the bottom row first. The red pixel comes first in the frame, so it must
    // end up below the blue one in the file.
    const Bytes rgb = MakeBytes({255, 0, 0, 0, 0, 255}), upright = MakeBytes({0, 0, 255, 255, 0, 0});
    Bytes jpeg(4096);
    // The call returns the number of bytes written, and the rest of the buffer has to go before
    // the file is handed to the outside tool.
    jpeg.resize(*SaveJPGToBuffer({rgb, 1, 2}, 100, jpeg));
    TempDir dir;
    for (const Bytes& file : {*WritePNG({rgb, 1, 2}), jpeg})
        EXPECT_LE(LargestDifference(AsBytes(Shell("convert " + dir.Write("f", file) + " rgb:-")), upright), 4);

    Bytes small(100);
    EXPECT_THAT(SaveJPGToBuffer({rgb, 1, 2}, 90, small).Error().message, HasSubstr("insufficient size of 100 bytes"));
}

/// Fills each face with its index, and fails at the operation that it is told to.
struct FakeTranscoder : CrnTranscoder {
    bool ValidateFile(ByteSpan) override { return failure != "header"; }
    std::optional<TextureInfo> GetTextureInfo(ByteSpan) override {
        int faces = failure == "faces" ? 2 : 6;
        return failure == "info" ? std::nullopt : std::optional<TextureInfo>({64, 64, 7, faces, format});
    }
    bool GetLevelInfo(ByteSpan, int level) override { return failure != "level info" || level != 2; }
    // The single = is an assignment: it records whether unpacking has begun and returns the same
    // value.
    bool BeginUnpacking(ByteSpan) override { return unpacking = failure != "begin"; }
    void EndUnpacking() override { unpacking = false; }

    bool UnpackLevel(int level, std::span<const std::span<std::byte>> faces) override {
        // Fills the faces before any failure, so a failing level has already written its data. The
        // highest value is 6 * 6 + 5 = 41, for the last face of level 6.
        for (size_t face = 0; face < faces.size(); face++)
            std::fill(faces[face].begin(), faces[face].end(), static_cast<std::byte>(level * 6 + face));
        if (failure == "throw" && level == 4)
            throw std::runtime_error("torn");
        return failure != "level" || level != 3;
    }

    std::string_view failure;
    // Format 2 is read as DXT5, and the failure test uses 3 for a format that is refused.
    uint32_t format = 2;
    bool unpacking = false;
};

TEST(CrnReader, LaysOutLevelsAndFaces) {
    FakeTranscoder transcoder;
    ImageReport report;
    const Image image = TranscodeCRN(transcoder, {"f"}, report).value();
    EXPECT_EQ(image.format, PixelFormat::DXT5);
    EXPECT_EQ(image.numLayers, 6);
    // Entry 6 is the first face of level 1, so it lies behind six faces of level 0. Each takes 16
    // * 16 blocks of 16 bytes, or 4096, and six of them 24576.
    EXPECT_EQ(image.Data(6).data() - image.Data(0).data(), 24576);
    // Entry 41 is the last face of the 1×1 level, which still takes a whole block of 16 bytes.
    EXPECT_EQ(ToBytes(image.Data(41)), Bytes(16, std::byte{41}));
}

TEST(CrnReader, ReportsEachFailureAndEndsUnpacking) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"header", "has an invalid header"},
        {"info", "has bad texture info"},
        {"faces", "has bad texture info"},
        {"format", "has unsupported format 'cCRNFmtDXT5_CCxY'"},
        {"level info", "has bad info on level '2'"},
        {"begin", "has bad data"},
        {"level", "has bad level '3'"},
        {"throw", "decompression failure for level '4': torn"},
    };
    for (const auto& [failure, text] : cases) {
        FakeTranscoder transcoder;
        transcoder.failure = failure;
        transcoder.format = failure == "format" ? 3 : 2;
        ImageReport report;
        EXPECT_FALSE(TranscodeCRN(transcoder, {"f"}, report));
        EXPECT_EQ(report.messages.at(0).text, "CRN image 'f' " + text);
        // This matters most for "level" and "throw", which fail after unpacking has begun: the
        // transcoding must end it on both paths, and must catch the exception to do so.
        EXPECT_FALSE(transcoder.unpacking);
    }
}

} // namespace

/*
 * Feeds small Radiance files built in memory to LoadRGBELightmap and checks the pixels, or the
 * message when the file is refused. MakeHdr joins a text header and raw floats, and Read returns
 * the last reported message while handing the image back through its argument.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "engine/renderer/formats/hdr.h"

namespace {

// Height comes before width, so the format arguments are rows, then columns.
constexpr std::string_view HEADER = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n";

// Three floats make a pixel, stored as plain bytes in the machine's own order without run-length
// packing.
Bytes MakeHdr(std::string_view header, std::initializer_list<float> values) {
    Bytes file = ToBytes(AsBytes(header));
    for (float value : values) {
        const auto bytes = std::bit_cast<std::array<std::byte, sizeof(float)>>(value);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    return file;
}

/// The last message, or the empty text.
std::string Read(const Bytes& file, std::optional<Image>& image) {
    ImageReport report;
    image = LoadRGBELightmap({.name = "maps/m/lm_0000.hdr", .bytes = file}, report);
    return report.messages.empty() ? "" : report.messages.back().text;
}

TEST(HdrLightmap, ScalesBrightPixelsDownAndDarkOnesToZero) {
    std::optional<Image> image;
    // The first pixel peaks at 510, so it is scaled by 255 / 510: 255 becomes 127.5 and is cut to
    // 127. In the second, -5 and NaN become 0, and 100 stays since nothing exceeds 255. Alpha is
    // 255.
    ASSERT_EQ(Read(MakeHdr(Str::Format(HEADER, 1, 2), {510, 255, 0, -5, NAN, 100}), image), "");
    ASSERT_TRUE(image);
    const auto* pixels = reinterpret_cast<const uint8_t*>(image->Data().data());
    EXPECT_EQ(std::vector(pixels, pixels + 8), (std::vector<uint8_t>{255, 127, 0, 255, 0, 0, 100, 255}));
}

TEST(HdrLightmap, RefusesFilesWithoutFormatOrWithoutTheirPixels) {
    // A 2 x 2 image needs 12 floats and gets 3. Sides of 1 << 30 ask for 2^60 pixels, so the size
    // check must not wrap. The last header ends before its width.
    const std::pair<Bytes, std::string> rows[] = {
        {MakeHdr("-Y 1 +X 1\n", {1, 2, 3}), "RGBE image 'maps/m/lm_0000.hdr' has no format"},
        {MakeHdr("FORMAT=32-bit_rle_xyze\n-Y 1 +X 1\n", {1, 2, 3}), "RGBE image 'maps/m/lm_0000.hdr' has no format"},
        {MakeHdr(Str::Format(HEADER, 0, 1), {}), "RGBE image 'maps/m/lm_0000.hdr' has an invalid image size"},
        {MakeHdr(Str::Format(HEADER, -1, 1), {1, 2, 3}), "has an invalid image size"},
        {MakeHdr(Str::Format(HEADER, 2, 2), {1, 2, 3}), "has an invalid image size"},
        {MakeHdr(Str::Format(HEADER, 1 << 30, 1 << 30), {1, 2, 3}), "has an invalid image size"},
        {MakeHdr("FORMAT=32-bit_rle_rgbe\n-Y 1", {}), "has an invalid image size"},
    };
    for (const auto& [file, message] : rows) {
        std::optional<Image> image;
        EXPECT_NE(Read(file, image).find(message), std::string::npos) << AsText(file).substr(0, 40);
        EXPECT_FALSE(image);
    }
}

} // namespace

/*
 * Checks the halving of images by ResampleTexture and the rewriting of RGTC blocks as DXT blocks,
 * with inputs small enough to work out by hand. Resample wraps the byte interface so that tests
 * can give and compare whole pixels.
 */
#include "engine/renderer/formats/pixels.h"

#include <gmock/gmock.h>

#include "engine/renderer/formats/rgtc.h"
#include "support/images/image_files.h"

namespace {

using namespace Testing;
using testing::ElementsAre;

std::vector<Rgba> Resample(const std::vector<Rgba>& in, int width, int outWidth, int outHeight, bool normalMap) {
    Bytes out(LevelBytes(PixelFormat::RGBA8, outWidth, outHeight));
    // The height follows from the pixel count, so the input has to consist of full rows.
    int height = static_cast<int>(in.size()) / width;
    ResampleTexture(std::as_bytes(std::span(in)), width, height, out, outWidth, outHeight, normalMap);
    return ToPixels(out);
}

TEST(Resampling, AveragesQuads) {
    std::vector<Rgba> in;
    for (uint8_t i = 0; i < 16; i++)
        in.push_back({static_cast<uint8_t>(4 * i), 0, 0, i});
    // The first output pixel averages the inputs 0, 1, 4 and 5: red (0 + 4 + 16 + 20) / 4 = 10,
    // and alpha 10 / 4 = 2.5, which is cut to 2.
    EXPECT_THAT(Resample(in, 4, 2, 2, false),
                ElementsAre(Rgba{10, 0, 0, 2}, Rgba{18, 0, 0, 4}, Rgba{42, 0, 0, 10}, Rgba{50, 0, 0, 12}));
}

TEST(Resampling, ReachesTheEndOfAVeryWideRow) {
    std::vector<Rgba> in(65532);
    // All other pixels are zero, so the last output pixel is 8 only if both of its sources are the
    // last two of the row.
    in[65530] = in[65531] = {8, 8, 8, 8};
    EXPECT_EQ(Resample(in, 65532, 32766, 1, false).back(), in.back());
}

TEST(Resampling, NormalsKeepUnitLengthAndTheirHeight) {
    std::vector<Rgba> in = {{255, 128, 128, 10}, {128, 255, 128, 30}, {255, 128, 128, 0}, {1, 128, 128, 0}};
    // With 128 as zero, the first pair sums to (127, 127, 0); at unit length that is 0.707 * 127,
    // or 90, above 128, giving 218. The second pair cancels out, and the normal then points
    // straight up instead of being divided by zero.
    EXPECT_THAT(Resample(in, 4, 2, 1, true), ElementsAre(Rgba{218, 218, 128, 20}, Rgba{128, 128, 255, 0}));
}

TEST(Rgtc, AFlatBlockStaysInTheModeOfFourColours) {
    // Equal endpoints would select the mode of three colours, so the two are kept one step apart,
    // 0xFFE0 above 0xFFC0, with the indices on the one that is wanted.
    EXPECT_EQ(ConvertRgtc2ToDxt5(MakeBytes({1, 2, 3, 4, 5, 6, 7, 8, 255, 255, 0, 0, 0, 0, 0, 0})),
              MakeBytes({1, 2, 3, 4, 5, 6, 7, 8, 0xE0, 0xFF, 0xC0, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(ConvertRgtc1ToDxt1(Bytes(8)), MakeBytes({0, 0x08, 0, 0, 0x55, 0x55, 0x55, 0x55}));
}

} // namespace

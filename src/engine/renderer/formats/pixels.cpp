/*
 * Raw bytes are viewed as Rgba spans and either rearranged in place, by the flips and the
 * transpose, or read into a separate buffer by the resampler. Resampling and renormalizing share
 * EncodeNormal, which turns a biased byte triple back into a vector, scales it and adds the bias
 * again.
 */
#include "engine/renderer/formats/pixels.h"

#include <cmath>

namespace {

constexpr int NORMAL_BIAS = 128;
constexpr float NORMAL_SCALE = 127;

/// The direction of a vector as a pixel, or `fallback` if it has none.
Rgba EncodeNormal(int x, int y, int z, Rgba fallback) {
    int squaredLength = x * x + y * y + z * z;
    if (squaredLength == 0)
        return fallback;
    // Any input length is scaled to 127, so (3, 0, 4) has length 5 and scale 25.4 and becomes 204,
    // 128, 230.
    float scale = NORMAL_SCALE / std::sqrt(static_cast<float>(squaredLength));
    auto encode = [scale](int component) {
        return static_cast<uint8_t>(static_cast<int>(static_cast<float>(component) * scale + 0.5f) + NORMAL_BIAS);
    };
    return {encode(x), encode(y), encode(z), fallback.a};
}

Rgba Blend(Rgba p0, Rgba p1, Rgba p2, Rgba p3, bool normalMap) {
    auto sum = [&](uint8_t Rgba::*channel) { return p0.*channel + p1.*channel + p2.*channel + p3.*channel; };
    auto mean = [&](uint8_t Rgba::*channel) { return static_cast<uint8_t>(sum(channel) >> 2); };
    if (!normalMap)
        return {mean(&Rgba::r), mean(&Rgba::g), mean(&Rgba::b), mean(&Rgba::a)};
    // Each of the four bytes carries the bias, so the sum carries it four times. The sum is not
    // divided, since scaling removes its length; vectors that cancel out give the flat normal
    // (128, 128, 255).
    constexpr int bias = 4 * NORMAL_BIAS;
    return EncodeNormal(sum(&Rgba::r) - bias, sum(&Rgba::g) - bias, sum(&Rgba::b) - bias,
                        {NORMAL_BIAS, NORMAL_BIAS, 255, mean(&Rgba::a)});
}

std::span<Rgba> Row(Image& image, int y) {
    size_t width = static_cast<size_t>(image.width);
    return AsPixels(image.Data()).subspan(static_cast<size_t>(y) * width, width);
}

} // namespace

void FlipHorizontally(Image& image) {
    for (int y = 0; y < image.height; y++) {
        std::span<Rgba> row = Row(image, y);
        std::reverse(row.begin(), row.end());
    }
}

void FlipVertically(Image& image) {
    // Stopping at half the height swaps each pair once; an odd middle row stays put.
    for (int y = 0; y < image.height / 2; y++) {
        std::span<Rgba> row = Row(image, y);
        std::swap_ranges(row.begin(), row.end(), Row(image, image.height - 1 - y).begin());
    }
}

void Transpose(Image& image) {
    std::span<Rgba> pixels = AsPixels(image.Data());
    size_t side = static_cast<size_t>(image.width);
    for (size_t y = 0; y < side; y++) {
        for (size_t x = 0; x < y; x++)
            std::swap(pixels[y * side + x], pixels[x * side + y]);
    }
}

void ResampleTexture(ByteSpan in, int inWidth, int inHeight, std::span<std::byte> out, int outWidth, int outHeight,
                     bool normalMap) {
    constexpr int FRACTION_BITS = 16;
    // Columns are stepped in 16.16 fixed point, with samples a quarter and three quarters into
    // each step. From 4 to 2 pixels the step is 131072, so output 0 reads columns 0 and 1, and
    // output 1 reads 2 and 3.
    const int64_t step = (int64_t{inWidth} << FRACTION_BITS) / outWidth;
    auto rowAt = [&](double y) {
        return AsPixels(in).data() + static_cast<int64_t>(y * inHeight * (1.0 / outHeight)) * inWidth;
    };

    Rgba* next = AsPixels(out).data();
    for (int y = 0; y < outHeight; y++) {
        const Rgba* upper = rowAt(y + 0.25);
        const Rgba* lower = rowAt(y + 0.75);
        for (int x = 0; x < outWidth; x++) {
            int64_t left = (step / 4 + x * step) >> FRACTION_BITS;
            int64_t right = (3 * (step / 4) + x * step) >> FRACTION_BITS;
            *next++ = Blend(upper[left], upper[right], lower[left], lower[right], normalMap);
        }
    }
}

void RenormalizePixels(std::span<std::byte> pixels) {
    // The pixel is its own fallback, so (128, 128, 128) stays unchanged and alpha is kept.
    for (Rgba& pixel : AsPixels(pixels))
        pixel = EncodeNormal(pixel.r - NORMAL_BIAS, pixel.g - NORMAL_BIAS, pixel.b - NORMAL_BIAS, pixel);
}

bool HasTranslucentPixel(ByteSpan pixels) {
    std::span<const Rgba> all = AsPixels(pixels);
    return std::any_of(all.begin(), all.end(), [](Rgba pixel) { return pixel.a != 255; });
}

// Every image reader, and what the renderer does to their results before GL sees them.

#include <webp/encode.h>

#include "engine/renderer/formats/image_reader.h"
#include "engine/renderer/formats/rgtc.h"
#include "fuzz/harness/fuzz.h"
#include "support/images/image_files.h"

namespace {

/// Keeps the fuzzer from spending its time on large empty pictures.
constexpr uint64_t MAX_PIXELS = 1 << 16;

void Examine(const Image& image) {
    Fuzz::Check(image.width > 0 && image.height > 0 && uint64_t{1} * image.width * image.height <= MAX_PIXELS);
    Fuzz::Check(image.numMips >= 1 && image.numMips <= MAX_IMAGE_MIPS);
    // The upload reads every level that it is given in full.
    size_t faces = static_cast<size_t>(std::max(image.numLayers, 1));
    for (size_t i = 0; i < image.Levels().size(); i++) {
        int level = static_cast<int>(i / faces);
        Fuzz::Check(image.Data(i).size() == LevelBytes(image.format, image.width, image.height, level));
    }
    if (image.format == PixelFormat::RGBA8) {
        Image small(PixelFormat::RGBA8, 7, 5);
        ResampleTexture(image.Data(), image.width, image.height, small.Data(), small.width, small.height, true);
    } else {
        Fuzz::Check(std::ssize(image.Levels()) == image.numMips * std::max(image.numLayers, 1));
        Fuzz::Check(ConvertRgtc1ToDxt1(image.Data()).size() == image.Data().size());
    }
}

Bytes MakeWebp(bool lossless) {
    const std::vector<uint8_t> pixels(8 * 8 * RGBA_BYTES, 100);
    uint8_t* data = nullptr;
    size_t size = lossless ? WebPEncodeLosslessRGBA(pixels.data(), 8, 8, 32, &data)
                           : WebPEncodeRGBA(pixels.data(), 8, 8, 32, 80, &data);
    Bytes file = ToBytes(std::as_bytes(std::span(data, size)));
    WebPFree(data);
    return file;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    for (const ImageLoader& loader : imageLoaders) {
        ImageReport report;
        if (std::optional<Image> image = loader.read({.name = "f", .bytes = input, .maxPixels = MAX_PIXELS}, report))
            Examine(*image);
        else
            Check(!report.messages.empty());
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    using namespace Testing;
    constexpr Rgba color = {200, 100, 50, 25};
    return {
        MakePng(5, 3, color),
        MakeJpeg(9, 9, color),
        MakeWebp(true),
        MakeWebp(false),
        MakeTga(3, 2, color),
        MakeBytes({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0, 0x00, 1, 2, 3, 0x82, 4, 5, 6}),
        MakeDds("", 3, 3),
        MakeDds("ATI2", 8, 4, 4),
        MakeKtx(PixelFormat::RGBA8, 2, 2, 2, CUBE_FACES),
        MakeKtx(PixelFormat::DXT1, 8, 8, 3),
    };
}

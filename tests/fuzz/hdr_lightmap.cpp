/*
 * Offers the input to the RGBE lightmap loader and checks both results: a picture must keep to the
 * pixel limit and be backed by enough input, and a refusal must leave a message.
 */
#include "engine/renderer/formats/hdr.h"
#include "fuzz/harness/fuzz.h"

namespace {

/// Keeps the fuzzer from spending its time on large empty pictures.
constexpr uint64_t MAX_PIXELS = 1 << 16;

Bytes MakeHdr(std::string_view header, int pixels, float value) {
    Bytes file = ToBytes(AsBytes(header));
    for (int i = 0; i < 3 * pixels; i++) {
        const auto bytes = std::bit_cast<std::array<std::byte, sizeof(float)>>(value);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    return file;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    ImageReport report;
    if (std::optional<Image> image = LoadRGBELightmap({.name = "f", .bytes = input, .maxPixels = MAX_PIXELS}, report)) {
        // Starting from a 64-bit 1 keeps the product of the sides from overflowing an int.
        Check(image->width > 0 && image->height > 0 && uint64_t{1} * image->width * image->height <= MAX_PIXELS);
        Check(image->Data().size() == uint64_t{RGBA_BYTES} * image->width * image->height);
        // Every pixel came from the file.
        Check(input.size() >= uint64_t{12} * image->width * image->height);
    } else {
        Check(!report.messages.empty());
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    return {MakeHdr("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n", 6, 300),
            MakeHdr("FORMAT=32-bit_rle_rgbe\n-Y 1 +X 1\n", 1, -1)};
}

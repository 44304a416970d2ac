/*
 * Decodes TGA bytes into an RGBA8 image whose top row comes first. LoadTGA copies out the fixed
 * header, has CheckHeader refuse what the decoder cannot handle, skips the id field and then lets
 * a PixelDecoder fill the image, either in one run or packet by packet. The ByteReader carries the
 * failure state: a read past the end makes Ok() false, and LoadTGA tests that after the header and
 * again after the pixels.
 */
#include "engine/renderer/formats/image_reader.h"
#include "engine/renderer/formats/pixels.h"

namespace {

constexpr uint8_t TYPE_COLOR = 2;
constexpr uint8_t TYPE_GREY = 3;
constexpr uint8_t TYPE_RUN_LENGTH = 10;
constexpr uint8_t TOP_ROW_FIRST = 0x20;
constexpr uint8_t PACKET_REPEATS = 0x80;
constexpr size_t MAX_PACKET_PIXELS = 128;

struct TgaHeader {
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    // Kept as plain bytes because the 16-bit color map fields start at odd offsets, where the
    // compiler would insert padding. The struct is copied straight from the file, so its layout
    // must match byte for byte.
    uint8_t colorMapAndOrigin[9];
    uint16_t width;
    uint16_t height;
    uint8_t pixelSize;
    uint8_t descriptor;
};
static_assert(sizeof(TgaHeader) == 18 && offsetof(TgaHeader, width) == 12);

/// Turns stored grey, BGR or BGRA pixels into RGBA.
struct PixelDecoder {
    void Read(ByteReader& input, std::span<Rgba> out) const {
        const auto* in = reinterpret_cast<const uint8_t*>(input.Take(out.size() * pixelBytes).data());
        // When the input is too short, `in` must not be read, so the output stays as it was.
        if (!input.Ok())
            return;
        for (Rgba& pixel : out) {
            if (pixelBytes == 1)
                pixel = {in[0], in[0], in[0], alpha};
            else
                pixel = {in[2], in[1], in[0], pixelBytes == RGBA_BYTES ? in[3] : alpha};
            in += pixelBytes;
        }
    }

    /// Packets run across the ends of rows, and the last may be longer than what is left.
    void ReadPackets(ByteReader& input, std::span<Rgba> out) const {
        while (!out.empty() && input.Ok()) {
            uint8_t header = input.Read<uint8_t>();
            // The low seven bits hold the count less one: 0x83 gives 131 % 128 + 1 = 4 pixels,
            // repeated because the top bit is set. The clamp keeps a long last packet inside the
            // image.
            std::span<Rgba> packet = out.first(std::min(header % MAX_PACKET_PIXELS + 1, out.size()));
            if (header & PACKET_REPEATS) {
                Read(input, packet.first(1));
                std::fill(packet.begin() + 1, packet.end(), packet[0]);
            } else {
                Read(input, packet);
            }
            out = out.subspan(packet.size());
        }
    }

    size_t pixelBytes;
    uint8_t alpha;
};

bool CheckHeader(const TgaHeader& header, const ImageFile& file, ImageReport& report) {
    bool colorSize = header.pixelSize == 24 || header.pixelSize == 32;
    // Widened first, since two uint16_t factors are multiplied as int, and 65535 * 65535 does not
    // fit in one.
    uint64_t pixels = uint64_t{header.width} * header.height;
    if (header.imageType != TYPE_COLOR && header.imageType != TYPE_GREY && header.imageType != TYPE_RUN_LENGTH) {
        report.Drop(
            "TGA image '%s' has unsupported image type (%d). Only type 2 (uncompressed RGB), 3 (gray), and 10 "
            "(compressed RGB) TGA images supported",
            file.name, header.imageType);
    } else if (header.colorMapType != 0) {
        report.Drop("TGA image '%s' has color map and not supported", file.name);
    } else if (!colorSize && header.imageType != TYPE_GREY) {
        report.Drop(
            "TGA image '%s' has unsupported pixel size (%d). Only 32 or 24 bit images supported (except gray "
            "ones)",
            file.name, header.pixelSize);
    } else if (pixels == 0 || pixels > file.maxPixels) {
        report.Drop("TGA image '%s' has an invalid image size", file.name);
    } else if (!colorSize && header.pixelSize != 8) {
        report.Drop("TGA image '%s' has illegal pixel_size (%d)", file.name, header.pixelSize);
    } else {
        // From here pixelSize is 8, 24 or 32, and 8 occurs only with the grey type, so pixelBytes
        // becomes 1, 3 or 4.
        return true;
    }
    return false;
}

} // namespace

std::optional<Image> LoadTGA(const ImageFile& file, ImageReport& report) {
    auto truncated = [&] { return report.Warn("TGA image '%s' is truncated", file.name); };

    ByteReader input(file.bytes);
    auto header = input.Read<TgaHeader>();
    if (!input.Ok())
        return truncated();
    if (!CheckHeader(header, file, report))
        return std::nullopt;
    input.Skip(header.idLength);

    PixelDecoder decoder{header.pixelSize / 8u, file.alphaByte};
    bool packed = header.imageType == TYPE_RUN_LENGTH;
    size_t pixels = size_t{header.width} * header.height;
    // A lower bound, tested before the image is allocated, so that a tiny file cannot claim a huge
    // picture. A packet covers at most 128 pixels and stores at least one: 256 x 256 at 24 bits
    // needs 65536 / 128 * 3 = 1536 bytes packed, but 196608 unpacked.
    if (input.Remaining() < pixels / (packed ? MAX_PACKET_PIXELS : 1) * decoder.pixelBytes)
        return truncated();
    if (!CheckImageBytes(file, Image::BytesFor(PixelFormat::RGBA8, header.width, header.height), report))
        return std::nullopt;

    Image image(PixelFormat::RGBA8, header.width, header.height);
    if (packed)
        decoder.ReadPackets(input, AsPixels(image.Data()));
    else
        decoder.Read(input, AsPixels(image.Data()));
    if (!input.Ok())
        return truncated();
    // Without this flag the file stores its bottom row first.
    if (!(header.descriptor & TOP_ROW_FIRST))
        FlipVertically(image);
    return image;
}

/*
 * Decodes WebP data into an RGBA8 image through libwebp. The dimensions come from the header
 * alone, so both size checks run before any memory is allocated for pixels.
 */
#include <webp/decode.h>

#include "engine/renderer/formats/image_reader.h"

std::optional<Image> LoadWEBP(const ImageFile& file, ImageReport& report) {
    const auto* data = reinterpret_cast<const uint8_t*>(file.bytes.data());
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(data, file.bytes.size(), &width, &height))
        return report.Warn("WebP image '%s' has an invalid format", file.name);
    if (!CheckImageSize("WebP", file, static_cast<uint32_t>(width), static_cast<uint32_t>(height), report) ||
        !CheckImageBytes(file, Image::BytesFor(PixelFormat::RGBA8, width, height), report))
        return std::nullopt;

    Image image(PixelFormat::RGBA8, width, height);
    std::span<std::byte> pixels = image.Data();
    // Bytes from one row to the next; rows are tightly packed, so 100 pixels take 400 bytes.
    int stride = width * static_cast<int>(RGBA_BYTES);
    // Returns null on corrupt data, and also if the buffer is smaller than stride times height.
    if (!WebPDecodeRGBAInto(data, file.bytes.size(), reinterpret_cast<uint8_t*>(pixels.data()), pixels.size(), stride))
        return report.Warn("WebP image '%s' has bad header or data", file.name);
    return image;
}

/*
 * Turns a paint function into an uncompressed 32-bit TGA held in memory, a short header and then
 * the pixels.
 */
#include "standin/content/tga.h"

namespace Content {

Bytes PaintTga(int width, int height, const std::function<Vec4(int x, int y)>& paint) {
    constexpr uint8_t TRUE_COLOR = 2;
    constexpr uint8_t PIXEL_BITS = 32;
    constexpr uint8_t ALPHA_BITS = 8;

    ByteWriter file;
    // No id text, no palette, and the corner at zero.
    file.Write(uint8_t{0}, uint8_t{0}, TRUE_COLOR, std::array<uint8_t, 9>{});
    file.Write(static_cast<uint16_t>(width), static_cast<uint16_t>(height), PIXEL_BITS, ALPHA_BITS);
    // The descriptor byte holds just the alpha depth and leaves the origin bits clear, which means
    // that the bottom row comes first.
    for (int y = height - 1; y >= 0; y--) {
        for (int x = 0; x < width; x++) {
            const glm::u8vec4 pixel(glm::round(glm::clamp(paint(x, y), 0.0f, 1.0f) * 255.0f));
            file.Write(pixel.b, pixel.g, pixel.r, pixel.a);
        }
    }
    return file.Finish();
}

} // namespace Content

/*
 * Brightens baked light in place, either as RGBA8 pixels or through the two endpoint colours of
 * each DXT colour block, with both paths ending in R_ColorShiftLightingBytes.
 */
#include "engine/renderer/image/color_shift.h"

void R_ColorShiftLightingBytes(std::span<uint8_t, 3> rgb, int exponent) {
    // Eight bits saturate every colour but black.
    int shift = std::clamp(exponent, 0, 8);
    int brightest = std::max({rgb[0], rgb[1], rgb[2]});
    // {100, 50, 20} shifted by 1 gives {200, 100, 40}; by 2 it would overflow, so it is scaled to
    // {255, 127, 51}. Black takes the first branch, which avoids a division by zero.
    for (uint8_t& component : rgb)
        component = static_cast<uint8_t>(brightest << shift < 256 ? component << shift : component * 255 / brightest);
}

void R_ColorShiftLightingBytesCompressed(std::span<std::byte, 4> endpoints, int exponent) {
    uint16_t colors[2];
    std::memcpy(colors, endpoints.data(), sizeof(colors));
    for (uint16_t& color : colors) {
        uint8_t rgb[] = {static_cast<uint8_t>(color >> 8 & 0xF8), static_cast<uint8_t>(color >> 3 & 0xFC),
                         static_cast<uint8_t>(color << 3)};
        R_ColorShiftLightingBytes(rgb, exponent);
        color = static_cast<uint16_t>(rgb[0] >> 3 << 11 | rgb[1] >> 2 << 5 | rgb[2] >> 3);
    }
    std::memcpy(endpoints.data(), colors, sizeof(colors));
}

void R_ColorShiftLightmap(std::span<std::byte> level, PixelFormat format, int exponent) {
    if (format == PixelFormat::RGBA8) {
        std::span pixels(reinterpret_cast<uint8_t*>(level.data()), level.size());
        for (size_t i = 0; i < pixels.size(); i += RGBA_BYTES)
            R_ColorShiftLightingBytes(pixels.subspan(i).first<3>(), exponent);
    } else if (format != PixelFormat::RGTC1 && format != PixelFormat::RGTC2) {
        // Every DXT block ends in a DXT1 block.
        size_t blockBytes = BlockBytes(format);
        // Starts at 0 for DXT1 and at 8 for blocks of 16 bytes, past their alpha half. The texel
        // indices after the endpoints stay as they are.
        for (size_t i = blockBytes - BlockBytes(PixelFormat::DXT1); i < level.size(); i += blockBytes)
            R_ColorShiftLightingBytesCompressed(level.subspan(i).first<4>(), exponent);
    }
}

/*
 * Makes small images in memory for tests of the image loaders. The TGA, DDS and KTX makers lay out
 * headers and fill levels with recognizable bytes, while the PNG and JPEG makers pass solid RGB
 * pixels to the engine's own writers. WithWords then alters single header fields of a finished
 * file.
 */
#include "support/images/image_files.h"

#include <ostream>

#include "engine/renderer/formats/image_writer.h"

// gtest calls this to show a pixel in a failed expectation.
void PrintTo(Rgba pixel, std::ostream* out) {
    *out << Str::Format("(%d, %d, %d, %d)", pixel.r, pixel.g, pixel.b, pixel.a);
}

namespace Testing {

namespace {

Bytes SolidRgb(int width, int height, Rgba color) {
    ByteWriter pixels;
    for (int i = 0; i < width * height; i++)
        pixels.Write(color.r, color.g, color.b);
    return pixels.Finish();
}

} // namespace

Bytes MakeTga(int width, int height, std::span<const Rgba> pixels) {
    ByteWriter file;
    // These 12 bytes, whose type 2 means uncompressed true colour, and the 6 of the next line make
    // the 18-byte header. The last one, 0x20, says that the top row comes first.
    file.Append(MakeBytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    file.Write(static_cast<uint16_t>(width), static_cast<uint16_t>(height), uint8_t{32}, uint8_t{0x20});
    // TGA stores blue first, so red and blue change places.
    for (Rgba pixel : pixels)
        file.Write(pixel.b, pixel.g, pixel.r, pixel.a);
    return file.Finish();
}

Bytes MakeTga(int width, int height, Rgba color) {
    return MakeTga(width, height, std::vector<Rgba>(width * height, color));
}

Bytes MakePng(int width, int height, Rgba color) {
    return *WritePNG({SolidRgb(width, height, color), width, height});
}

Bytes MakeJpeg(int width, int height, Rgba color) {
    // The buffer starts with room to spare, because the headers of a tiny JPEG can outweigh its
    // pixels, and is then cut to the length that the writer reports.
    Bytes file(1024 + LevelBytes(PixelFormat::RGBA8, width, height));
    file.resize(*SaveJPGToBuffer({SolidRgb(width, height, color), width, height}, 100, file));
    return file;
}

Bytes MakeDds(std::string_view fourCC, int width, int height, int levels) {
    ByteWriter file;
    file.Append("DDS ");
    // DDS puts the height before the width. With the magic, these seven words end at byte 32, and
    // the 44 zero bytes bring the pixel format to its place at 76.
    file.Write(124, 0x20000, height, width, 0, 0, levels);
    file.WriteText("", 44);
    file.Write(32, fourCC.empty() ? 0x40 : 0x4);
    file.WriteText(fourCC, 4);
    file.Write(32);
    file.Align(128);
    // Only the size of the levels depends on this: a code ending in 1 has 8 bytes for each 4 x 4
    // block, any other has 16. An 8 x 8 "DXT5" file thus gets 64 bytes of 1, then 16 bytes of 2.
    PixelFormat size = fourCC.empty()          ? PixelFormat::RGBA8
                       : fourCC.ends_with('1') ? PixelFormat::DXT1
                                               : PixelFormat::DXT5;
    for (int level = 0; level < levels; level++)
        file.Append(Bytes(LevelBytes(size, width, height, level), static_cast<std::byte>(level + 1)));
    return file.Finish();
}

Bytes MakeKtx(PixelFormat format, int width, int height, int levels, int faces) {
    KtxHeader header;
    // Every format but RGBA8 is labelled as DXT1, so pass no third one.
    header.glInternalFormat = format == PixelFormat::RGBA8 ? 0x8058 : 0x83F0;
    header.pixelWidth = width;
    header.pixelHeight = height;
    header.numberOfFaces = faces;
    header.numberOfMipmapLevels = levels;
    std::vector<Bytes> data;
    // All faces of a level come before the next level: with 6 faces, entry 7 is face 1 of level 1
    // and holds bytes of 8.
    for (int i = 0; i < levels * faces; i++)
        data.emplace_back(LevelBytes(format, width, height, i / faces), static_cast<std::byte>(i + 1));
    return WriteKTX(header, data);
}

// Words are stored in the machine's byte order, and each offset must leave room for four bytes.
Bytes WithWords(Bytes file, std::initializer_list<std::pair<size_t, uint32_t>> words) {
    for (auto [offset, word] : words)
        std::memcpy(&file.at(offset), &word, sizeof(word));
    return file;
}

Bytes MakeBytes(std::initializer_list<int> values) {
    Bytes bytes;
    for (int value : values)
        bytes.push_back(static_cast<std::byte>(value));
    return bytes;
}

std::vector<Rgba> ToPixels(ByteSpan bytes) {
    return {AsPixels(bytes).begin(), AsPixels(bytes).end()};
}

} // namespace Testing

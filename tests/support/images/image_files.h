#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

#include "engine/renderer/formats/ktx.h"
#include "engine/renderer/formats/pixels.h"

void PrintTo(Rgba pixel, std::ostream* out);

// Small image files. The bytes of a compressed level all hold its number plus 1.
namespace Testing {

/// Uncompressed, from pixels with the top row first.
Bytes MakeTga(int width, int height, std::span<const Rgba> pixels);
Bytes MakeTga(int width, int height, Rgba color);

/// Opaque.
Bytes MakePng(int width, int height, Rgba color);
Bytes MakeJpeg(int width, int height, Rgba color);

/// Without a code, the file holds pixels.
Bytes MakeDds(std::string_view fourCC, int width, int height, int levels = 1);

/// RGBA8 or DXT1. The bytes of entry [level * faces + face] all hold that index plus 1.
Bytes MakeKtx(PixelFormat format, int width, int height, int levels = 1, int faces = 1);

/// A copy with 32-bit words replaced, by offset.
Bytes WithWords(Bytes file, std::initializer_list<std::pair<size_t, uint32_t>> words);

Bytes MakeBytes(std::initializer_list<int> values);

std::vector<Rgba> ToPixels(ByteSpan bytes);

} // namespace Testing

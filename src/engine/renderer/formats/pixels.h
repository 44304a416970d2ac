#pragma once

#include "engine/renderer/formats/image.h"

// Operations on RGBA pixels.

struct Rgba {
    bool operator==(const Rgba&) const = default;

    uint8_t r, g, b, a;
};
static_assert(sizeof(Rgba) == RGBA_BYTES && alignof(Rgba) == 1);

inline std::span<Rgba> AsPixels(std::span<std::byte> bytes) {
    return {reinterpret_cast<Rgba*>(bytes.data()), bytes.size() / RGBA_BYTES};
}

inline std::span<const Rgba> AsPixels(ByteSpan bytes) {
    return {reinterpret_cast<const Rgba*>(bytes.data()), bytes.size() / RGBA_BYTES};
}

/// Reverses every row.
void FlipHorizontally(Image& image);

/// Reverses the order of the rows.
void FlipVertically(Image& image);

/// Swaps rows and columns of a square image.
void Transpose(Image& image);

/// Makes each output pixel the mean of four input pixels; in a normal map, their mean direction.
void ResampleTexture(ByteSpan in, int inWidth, int inHeight, std::span<std::byte> out, int outWidth, int outHeight,
                     bool normalMap);

/// Brings the vectors in R, G and B to unit length.
void RenormalizePixels(std::span<std::byte> pixels);

bool HasTranslucentPixel(ByteSpan pixels);

#pragma once

#include <array>

#include "common/bytes.h"
#include "common/result.h"

/// Where a glyph's picture is and how it is placed, in pixels. It is also the record of a glyph file.
struct glyphInfo_t {
    int32_t height;
    /// The rows above the baseline.
    int32_t top;
    /// The lower edge from the baseline, in 64ths of a pixel.
    int32_t bottom;
    int32_t pitch;
    /// The advance.
    int32_t xSkip;
    int32_t imageWidth;
    int32_t imageHeight;
    float s, t, s2, t2;
    /// The handle of its material; 0 when there is no such glyph.
    int32_t glyph;
    char shaderName[32];
};
static_assert(sizeof(glyphInfo_t) == 80);

/// The glyphs of 256 code points in a row.
using GlyphChunk = std::array<glyphInfo_t, 256>;

/// A font whose glyphs are ready-made pictures.
struct GlyphFile {
    GlyphChunk glyphs;
    float glyphScale;
};

/// Every material name of the result ends in a zero, and every handle is 0.
Result<GlyphFile> ReadGlyphFile(ByteSpan file);

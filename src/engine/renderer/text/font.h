#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/renderer/formats/glyph_file.h"

// Fonts for 2D text: outline fonts, drawn into atlas pages as their glyphs are asked for, and glyph files. Main thread.

class OutlineFace;

struct fontInfo_t {
    std::string name;
    int pointSize = 0;
    /// For an outline font, the line height at size 64; for a glyph file, that of its tallest glyph.
    int height = 0;
    float glyphScale = 0;

    /// In pixels at this size. The descender is zero or negative.
    float lineHeight = 0;
    float descender = 0;

    /// Null for a glyph file.
    std::shared_ptr<OutlineFace> face;
    /// The chunks that have been asked for, by code point / 256. Null for one without any glyph.
    std::map<int, std::unique_ptr<GlyphChunk>> glyphBlock;
    int usage = 0;
};

void R_InitFreeType();

/// Frees every font, however often it was registered.
void R_DoneFreeType();

/// Finds or loads a font, from its glyph file if there is one for this size. Warns and returns null when it cannot.
fontInfo_t* RE_RegisterFont(std::string_view name, int pointSize);

/// Gives up one registration of a font, or with null one of every font.
void RE_UnregisterFont(fontInfo_t* font);

/// The glyph of a code point, or else the font's replacement glyph.
const glyphInfo_t& RE_GlyphChar(fontInfo_t& font, int codePoint);

/// The glyph of the text's first character.
const glyphInfo_t& RE_Glyph(fontInfo_t& font, std::string_view text);

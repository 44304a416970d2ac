#pragma once

#include "engine/renderer/text/font.h"

/// What an outline font shows for code point 0, and so for every character that it lacks.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

/// Draws a chunk of an outline font into as many pages as it takes, each a material. Null if it has no glyph.
std::unique_ptr<GlyphChunk> RE_RenderChunk(const fontInfo_t& font, int chunk);

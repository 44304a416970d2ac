#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/renderer/formats/glyph_file.h"

/// The coverage of one glyph: `info.height` rows of `info.pitch` bytes.
struct GlyphBitmap {
    glyphInfo_t info;
    std::vector<uint8_t> pixels;
};

/// An outline font's file, which its sizes share.
struct fontFile_t {
    std::string name;
    std::string data;
};

/// An outline font at one size. It must not outlive its library.
class OutlineFace {
public:
    static Result<OutlineFace> Open(FT_Library library, std::shared_ptr<const fontFile_t> file, int pointSize);

    const std::shared_ptr<const fontFile_t>& File() const { return file_; }

    /// In pixels. The first is rounded to the pixel grid and the last is not.
    float LineHeight() const;
    float Descender() const;
    double ExactLineHeight() const;

    /// Nothing when the font has no such glyph, or when one of its sides is longer than `maxSize`.
    std::optional<GlyphBitmap> Render(char32_t codePoint, int maxSize);

private:
    OutlineFace(std::shared_ptr<const fontFile_t> file, FT_Face face)
        : file_(std::move(file)), face_(face, FT_Done_Face) {}

    std::shared_ptr<const fontFile_t> file_;
    std::unique_ptr<FT_FaceRec, decltype(&FT_Done_Face)> face_;
};

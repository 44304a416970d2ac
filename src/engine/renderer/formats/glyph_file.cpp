/*
 * Reads a glyph file as one fixed-size record, then clears the handles and terminates the names,
 * whatever the file held there.
 */
#include "engine/renderer/formats/glyph_file.h"

Result<GlyphFile> ReadGlyphFile(ByteSpan file) {
    // The font's name follows, and is not read.
    constexpr size_t MAX_NAME_SIZE = 64;
    // The record takes 256 * 80 + 4 = 20484 bytes, so files of 20485 to 20548 bytes pass.
    if (file.size() <= sizeof(GlyphFile) || file.size() > sizeof(GlyphFile) + MAX_NAME_SIZE)
        return Failure("%d bytes is not the size of a glyph file", file.size());

    auto font = ByteReader(file).Read<GlyphFile>();
    for (glyphInfo_t& glyph : font.glyphs) {
        glyph.glyph = 0;
        std::end(glyph.shaderName)[-1] = '\0';
    }
    return font;
}

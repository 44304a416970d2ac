/*
 * Reads the input as a glyph file and checks the glyphs of each one that is accepted; a refusal is
 * a fine result too.
 */
#include "engine/renderer/formats/glyph_file.h"

#include "fuzz/harness/fuzz.h"

void Fuzz::Run(ByteSpan input) {
    if (Result<GlyphFile> file = ReadGlyphFile(input)) {
        // A length below the size of the array means that the name ends inside it.
        for (const glyphInfo_t& glyph : file->glyphs)
            Check(glyph.glyph == 0 && std::strlen(glyph.shaderName) < sizeof(glyph.shaderName));
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    GlyphFile file{.glyphScale = 2};
    file.glyphs['A'] = {.height = 9, .xSkip = 7, .shaderName = "fonts/page"};
    ByteWriter seed;
    seed.Write(file);
    seed.WriteText("name", 64);
    return {seed.Finish()};
}

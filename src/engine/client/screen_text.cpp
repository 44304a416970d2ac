/*
 * Draws and measures console text one code point at a time, either from fixed 8x16 cells of a
 * 256-cell sheet or from the glyphs of the console font, whose advance includes the kerning cvar.
 * Each call chooses between the two anew. A string is split into colour tokens first and then into
 * UTF-8 characters, and the pen moves by the same widths that the measuring functions add up.
 */
#include <array>

#include "common/utf8.h"
#include "engine/client/cls.h"
#include "engine/client/console/cvars.h"
#include "engine/client/re.h"
#include "engine/client/screen.h"

namespace {

constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
/// The cell's rows above the baseline.
constexpr int CELL_ASCENT = 12;
constexpr float CELL_SIZE = 1 / 16.0f;

// Also true when no font is loaded, so the code after a false result may dereference
// cls.consoleFont.
bool UsesCharacterSet() {
    return cls.useLegacyConsoleFont || !cls.consoleFont;
}

/// The last glyphs looked up, so that a glyph stays valid while a few more are drawn.
std::array<glyphInfo_t, 8> glyphRing;
size_t nextGlyph = 0;

// The reference stays good for seven more lookups; the eighth reuses its slot.
const glyphInfo_t& LookUpGlyph(int codePoint) {
    glyphInfo_t& glyph = glyphRing[nextGlyph++ % glyphRing.size()];
    glyph = re.GlyphChar(*cls.consoleFont, codePoint);
    return glyph;
}

/// Calls `draw` with each code point of a text and the bytes that it spans, which are fewer at the end.
template <typename Function>
void ForEachCharacter(std::string_view text, Function&& draw) {
    while (!text.empty()) {
        const size_t length = std::min(Str::UTF8Width(text.front()), text.size());
        draw(G_UTF8_CodePoint(text.substr(0, length)));
        text.remove_prefix(length);
    }
}

} // namespace

float SCR_ConsoleFontCharWidth(int codePoint) {
    if (UsesCharacterSet())
        return CELL_WIDTH;
    return static_cast<float>(re.GlyphChar(*cls.consoleFont, codePoint).xSkip + cl_consoleFontKerning->intValue);
}

void SCR_DrawConsoleFontUnichar(float x, float y, int codePoint) {
    if (codePoint == ' ')
        return;
    if (UsesCharacterSet()) {
        // The cell ends 4 pixels below the baseline, so here it lies wholly above the window.
        if (static_cast<int>(y) < -CELL_HEIGHT)
            return;
        // Cells run row by row, 16 to a row: 65 is column 1 of row 4, so s is 0.0625 and t is
        // 0.25. A code point beyond the sheet shows cell 0.
        const int cell = codePoint > 255 ? 0 : codePoint;
        const float s = (cell % 16) * CELL_SIZE, t = (cell / 16) * CELL_SIZE;
        re.StretchPic(static_cast<float>(static_cast<int>(x)), static_cast<float>(static_cast<int>(y) - CELL_ASCENT),
                      CELL_WIDTH, CELL_HEIGHT, s, t, s + CELL_SIZE, t + CELL_SIZE, cls.charSetShader);
        return;
    }
    const glyphInfo_t& glyph = LookUpGlyph(codePoint);
    const float advance = static_cast<float>(glyph.xSkip + cl_consoleFontKerning->intValue);
    // The kerning is split between both sides of the glyph: with xSkip 10 and kerning 4 the
    // picture starts 2 pixels right of x.
    re.StretchPic(x + (advance - glyph.xSkip) / 2, y - glyph.top, glyph.imageWidth, glyph.imageHeight, glyph.s, glyph.t,
                  glyph.s2, glyph.t2, glyph.glyph);
}

void SCR_DrawSmallStringExt(int x, int y, std::string_view text, const Color::Color& color, bool showCodes) {
    float penX = static_cast<float>(x);
    const auto draw = [&](std::string_view characters) {
        ForEachCharacter(characters, [&](int codePoint) {
            SCR_DrawConsoleFontUnichar(penX, static_cast<float>(y), codePoint);
            penX += SCR_ConsoleFontCharWidth(codePoint);
        });
    };

    re.SetColor(color);
    for (const Color::Token& token : Color::TokenIterator(text)) {
        if (token.kind == Color::Token::Kind::COLOR) {
            re.SetColor({token.color.red, token.color.green, token.color.blue, color.alpha});
            if (showCodes)
                draw(token.text);
        } else if (token.kind == Color::Token::Kind::ESCAPE && !showCodes) {
            // An escape stands for its first character; the whole of it appears only when codes
            // are shown.
            draw(token.text.substr(0, 1));
        } else {
            draw(token.text);
        }
    }
    re.SetColor(Color::White);
}

float SCR_ConsoleFontStringWidth(std::string_view text, int count) {
    // Here count is taken as it stands, even beyond the end of the text: 10 gives 80.
    if (UsesCharacterSet() && cls.useLegacyConsoleFace)
        return static_cast<float>(count * CELL_WIDTH);
    float width = 0;
    int counted = 0;
    ForEachCharacter(text, [&](int codePoint) {
        // Colour codes are not left out: their characters count and add width like others.
        if (counted++ < count)
            width += SCR_ConsoleFontCharWidth(codePoint);
    });
    return width;
}

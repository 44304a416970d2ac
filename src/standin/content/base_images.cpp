/*
 * Paints the generated images of the base pak: a sheet of characters, rendered with FreeType, and
 * three grey squares of light. The sheet is first gathered as coverage in one buffer, which then
 * becomes the alpha of white pixels. The squares ask a brightness function about each pixel.
 */
#include <memory>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "standin/content/assets.h"
#include "standin/content/tga.h"

namespace Content {
namespace {

/// The first 256 code points in white, 16 to a row, in cells twice as high as they are wide.
Bytes CharacterSheet() {
    constexpr int SIDE = 16;
    constexpr glm::ivec2 CELL{32, 64};
    constexpr int EM = 50, LEFT = 1, BASELINE = 48;

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const bool started = FT_Init_FreeType(&library) == 0;
    // Frees the library on every way out, also when an exception is thrown, and the face goes with
    // it.
    const std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> owner(library, FT_Done_FreeType);
    if (!started || FT_New_Face(library, CONSOLE_FONT, 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, EM) != 0)
        throw std::runtime_error("cannot read the font " CONSOLE_FONT);

    std::vector<float> coverage(SIDE * SIDE * CELL.x * CELL.y);
    for (int code = ' '; code < SIDE * SIDE; code++) {
        // Glyph 0 stands for a missing character; its cell stays transparent.
        if (FT_Get_Char_Index(face, code) == 0 || FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
            continue;
        const FT_GlyphSlotRec& glyph = *face->glyph;
        for (int y = 0; y < CELL.y; y++) {
            for (int x = 0; x < CELL.x; x++) {
                // Being unsigned, a place left of or above the glyph wraps to a huge number. So
                // the single comparison with the width or height below rejects both sides.
                const unsigned column = x - LEFT - glyph.bitmap_left, row = y - BASELINE + glyph.bitmap_top;
                // Code 65 is in column 1 of row 4, so its cell starts at pixel (32, 256).
                const glm::ivec2 place = glm::ivec2(code % SIDE, code / SIDE) * CELL + glm::ivec2(x, y);
                if (column < glyph.bitmap.width && row < glyph.bitmap.rows)
                    coverage[place.y * SIDE * CELL.x + place.x] =
                        glyph.bitmap.buffer[row * glyph.bitmap.pitch + column] / 255.0f;
            }
        }
    }
    return PaintTga(SIDE * CELL.x, SIDE * CELL.y,
                    [&](int x, int y) { return Vec4(1, 1, 1, coverage[y * SIDE * CELL.x + x]); });
}

/// A grey square. `brightness` is given a place that runs from -1 to 1, from the first pixel to the last.
Bytes GreySquare(float (*brightness)(Vec2 place)) {
    constexpr int SIZE = 64;
    return PaintTga(SIZE, SIZE,
                    [&](int x, int y) { return Vec4(Vec3(brightness(Vec2(x, y) / ((SIZE - 1) / 2.0f) - 1.0f)), 1); });
}

// Brightest along the vertical middle line, falling to 0 at the left and right edges.
float Ramp(Vec2 place) {
    return 1 - std::abs(place.x);
}

// Reaches 0 at the rim of the inscribed circle and is negative in the corners.
float Spot(Vec2 place) {
    return 1 - glm::length(place);
}

float Glow(Vec2 place) {
    // Without the limit, squaring would light up the corners: -0.41 there would become about 0.34.
    const float spot = std::max(Spot(place), 0.0f);
    return 2 * spot * spot;
}

} // namespace

void AddBaseImages(Pak& pak) {
    pak.Add("gfx/2d/bigchars.tga", CharacterSheet());
    pak.Add("gfx/glow.tga", GreySquare(Glow));
    pak.Add("lights/squarelight1a.tga", GreySquare(Ramp));
    pak.Add("lights/spot.tga", GreySquare(Spot));
}

} // namespace Content

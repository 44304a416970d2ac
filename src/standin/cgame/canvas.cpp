/*
 * Turns rectangles, pictures and text into stretched pictures queued for the engine. Init stores
 * the window's size and the two materials, so it must run before anything is measured or drawn.
 * Each drawing function queues its own colour first, because the colour set last holds for
 * whatever is drawn after it.
 */
#include "standin/cgame/canvas.h"

#include "common/utf8.h"
#include "standin/cgame/engine.h"

namespace CGame::Canvas {
namespace {

constexpr Rect WHOLE_TEXTURE{{0, 0}, {1, 1}};

Vec2 windowSize;
int white;
int characters;

void QueuePicture(Rect rect, Rect part, int material) {
    const Vec2 end = part.corner + part.size;
    Queue<CG_R_DRAW_STRETCH_PIC>(rect.corner.x, rect.corner.y, rect.size.x, rect.size.y, part.corner.x, part.corner.y,
                                 end.x, end.y, material);
}

/// The sheet holds the first 256 code points, 16 to a row.
Rect CellOf(std::string_view character) {
    constexpr int SIDE = 16;
    int code = G_UTF8_CodePoint(character);
    // Code points from 256 up have no cell, and show as a question mark.
    if (code >= SIDE * SIDE)
        code = '?';
    // 'A' is 65, hence column 1 and row 4: its cell starts at (0.0625, 0.25).
    return {Vec2(code % SIDE, code / SIDE) / float{SIDE}, Vec2(1.0f / SIDE)};
}

} // namespace

void Init(const glconfig_t& config) {
    windowSize = {config.windowWidth, config.windowHeight};
    white = Call<CG_R_REGISTER_SHADER>("white", 0);
    characters = Call<CG_R_REGISTER_SHADER>("gfx/2d/bigchars", 0);
}

Rect Window() {
    return {{0, 0}, windowSize};
}

Vec2 CharacterSize() {
    // A window 1080 pixels high gives 18 by 36. Small windows stop at 6 by 12.
    return Vec2(1, 2) * std::max(6.0f, std::round(windowSize.y / 60));
}

void Fill(Rect rect, Color::Color color) {
    Queue<CG_R_SET_COLOR>(color);
    QueuePicture(rect, WHOLE_TEXTURE, white);
}

void DrawPicture(Rect rect, int material) {
    Queue<CG_R_SET_COLOR>(Color::White);
    QueuePicture(rect, WHOLE_TEXTURE, material);
}

float DrawText(Vec2 corner, std::string_view text, Color::Color color, float scale) {
    Rect place{corner, CharacterSize() * scale};
    Queue<CG_R_SET_COLOR>(color);
    for (const Color::Token& token : Color::TokenIterator(text, color)) {
        if (token.kind == Color::Token::Kind::COLOR) {
            Queue<CG_R_SET_COLOR>(token.color);
            continue;
        }
        const bool lineFeed = token.text == "\n";
        // Tested before drawing, so that a character that would cross the right edge moves whole
        // to the next line.
        if (lineFeed || place.corner.x + place.size.x > windowSize.x)
            place.corner = {corner.x, place.corner.y + place.size.y};
        if (!lineFeed) {
            QueuePicture(place, CellOf(token.Visible()), characters);
            place.corner.x += place.size.x;
        }
    }
    // The line in progress counts in full, so even an empty text takes one line.
    return place.corner.y + place.size.y - corner.y;
}

} // namespace CGame::Canvas

#pragma once

#include <string_view>

#include "abi/gl_config.h"
#include "common/color.h"
#include "common/math.h"

// Flat drawing, in window pixels from the top left.
namespace CGame::Canvas {

struct Rect {
    Vec2 corner;
    Vec2 size;

    bool Contains(Vec2 point) const { return glm::clamp(point, corner, corner + size) == point; }
};

void Init(const glconfig_t& config);

Rect Window();

/// The width and height of a character, which grow with the window.
Vec2 CharacterSize();

void Fill(Rect rect, Color::Color color);
void DrawPicture(Rect rect, int material);

/// Draws text with colour codes, and returns the height that it took. Lines break at the window's edge.
float DrawText(Vec2 corner, std::string_view text, Color::Color color, float scale = 1);

} // namespace CGame::Canvas

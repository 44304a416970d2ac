/*
 * Rewrites text with colour codes for a terminal, token by token. A colour token is matched to a
 * hue and a brightness and becomes an escape, while other text passes in its visible form.
 * Matching sets greys and weak colours apart first, because a hue means little for them.
 */
#include "engine/app/ansi_color.h"

#include <algorithm>

#include "common/color.h"
#include "common/format.h"

namespace {

// The values are the digits that follow the 3 in the escape, so their order matters.
enum AnsiHue { BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE };

struct AnsiColor {
    AnsiHue hue;
    bool bright;
};

constexpr double MIN_SATURATION = 0.3;
constexpr double MIN_BRIGHT_LIGHTNESS = 0.64;

AnsiColor NearestGrey(float level) {
    if (level > 0.53)
        return {WHITE, level > 0.8};
    return {BLACK, level > 0.27};
}

AnsiHue NearestHue(const Color::Color& color, float max, float delta) {
    // Places the colour on a circle of six sextants, with red at 0, green at 2 and blue at 4. The
    // delta must not be 0.
    float sextant = (color.red - color.green) / delta + 4;
    if (color.red == max)
        sextant = (color.green - color.blue) / delta;
    else if (color.green == max)
        sextant = (color.blue - color.red) / delta + 2;
    if (sextant < 0)
        sextant += 6;

    // Each hue reaches half a sextant to either side of its place: yellow, at 1, ends at 1.5.
    // Beyond 5.5 the circle is back at red.
    float limit = 0.5;
    for (const AnsiHue hue : {RED, YELLOW, GREEN, CYAN, BLUE, MAGENTA}) {
        if (sextant <= limit++)
            return hue;
    }
    return RED;
}

AnsiColor Nearest(const Color::Color& color) {
    const auto [min, max] = std::minmax({color.red, color.green, color.blue});
    const float delta = max - min;
    if (delta <= 0)
        return NearestGrey(max);

    const bool bright = (max + min) / 2 >= MIN_BRIGHT_LIGHTNESS;
    if (delta / max < MIN_SATURATION)
        return {max >= 0.5 ? WHITE : BLACK, bright};
    return {NearestHue(color, max, delta), bright};
}

std::string Escape(const Color::Color& color) {
    if (color.alpha == 0)
        return "\033[0m";
    const AnsiColor nearest = Nearest(color);
    // 22 switches off the bold that an earlier bright colour may have left on.
    return Str::Format("\033[3%d;%sm", nearest.hue, nearest.bright ? "1" : "22");
}

} // namespace

std::string ColorCodesToAnsi(std::string_view text) {
    // No code is transparent, so this can stand for the terminal's own colour.
    constexpr Color::Color DEFAULT{0, 0, 0, 0};

    std::string result;
    for (const Color::Token& token : Color::TokenIterator(text, DEFAULT)) {
        if (token.kind == Color::Token::Kind::COLOR)
            result += Escape(token.color);
        else if (token.text == "\n")
            result += "\033[0;49;37m\n";
        else
            result += token.Visible();
    }
    return result;
}

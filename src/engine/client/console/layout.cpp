/*
 * Computes the console's geometry in pixels from the window size, the settings and the font, and
 * stores it in consoleState. Con_UpdateConsoleState takes the line height and descent from
 * Con_LineMetrics, then sets borders, margins, paddings and height in that order, as each builds
 * on the ones before.
 */
#include <algorithm>
#include <cmath>

#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/console/cvars.h"
#include "engine/client/re.h"

namespace {

constexpr int LEGACY_CHAR_WIDTH = 8;
constexpr int LEGACY_LINE_HEIGHT = 16;
/// Lines of the text area that the input line and the gap above it take.
constexpr int INPUT_LINES = 2;
/// The smallest console holds this many lines.
constexpr int MIN_LINES = 3;

} // namespace

ConsoleLineMetrics Con_LineMetrics() {
    if (cls.useLegacyConsoleFont || !cls.consoleFont)
        return {LEGACY_LINE_HEIGHT, 0};
    const fontInfo_t& font = *cls.consoleFont;
    const int height = static_cast<int>(font.lineHeight + 0.3 * cl_consoleFontSize->floatValue);
    // The descender is negative below the baseline, so -4.2 gives 4.
    return {std::max(height, 1), std::max(0, static_cast<int>(-font.descender))};
}

int Con_CharWidth() {
    if (cls.useLegacyConsoleFont || !cls.consoleFont)
        return LEGACY_CHAR_WIDTH;
    // Negative kerning could bring the advance to 0 or below, so it is held at 1.
    return std::max(1, re.GlyphChar(*cls.consoleFont, 'W').xSkip + cl_consoleFontKerning->intValue);
}

void Con_UpdateConsoleState() {
    console_t& con = consoleState;
    const int width = cls.glconfig.windowWidth;
    const int windowHeight = cls.glconfig.windowHeight;
    const auto [lineHeight, descent] = Con_LineMetrics();

    con.border.bottom = std::max(0, con_borderWidth->intValue);
    con.border.top = con.border.sides = con_margin->floatValue > 0 ? con.border.bottom : 0;

    const float verticalMargin = windowHeight / 480.0f * std::max(0.0f, con_margin->floatValue);
    // A negative margin still insets the sides, while the top margin becomes 0.
    const float sideMargin = width / 640.0f * std::fabs(con_margin->floatValue);
    con.margin.top = con.margin.bottom = static_cast<int>(verticalMargin);
    con.margin.sides = static_cast<int>(sideMargin);

    con.padding.top = static_cast<int>(std::floor(verticalMargin * 0.3f));
    con.padding.bottom = std::max(3, con.padding.top);
    con.padding.sides = con_horizontalPadding->intValue != 0
                            ? static_cast<int>(width / 640.0f * con_horizontalPadding->floatValue)
                            : static_cast<int>(std::floor(sideMargin * 0.3f));

    con.alphaFactor = con_animationType->intValue & 2 ? con.openFraction : 1;

    const int textPadding = con.padding.top + con.padding.bottom;
    int height = static_cast<int>((windowHeight - 2 * con.margin.top - con.border.top - con.border.bottom) *
                                  (con_height->floatValue / 100));
    // Trims the height to whole lines. A height of 568 with lines of 16, padding of 12 and no
    // descent loses 556 % 16 = 12 and becomes 556, which gives 34 - 2 = 32 visible lines.
    height -= (height - descent - textPadding) % lineHeight;
    height = std::max(height, MIN_LINES * lineHeight + textPadding);
    // Scaled after the trimming and the minimum, so a sliding console can have any height, and
    // visibleLines can drop below 0.
    if (con_animationType->intValue & 1)
        height = static_cast<int>(height * con.openFraction);
    con.height = std::min(height, windowHeight);
    con.visibleLines = (con.height - textPadding) / lineHeight - INPUT_LINES;
}

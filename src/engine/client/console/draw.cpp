/*
 * Draws one frame of the console from consoleState, g_consoleField and the settings.
 * Con_DrawConsole first lets CheckSettings repair the settings and refresh the geometry, since
 * everything after it reads margins, paddings and heights from there. It then paints the box and
 * its borders, clips to the inside, and draws the version lines, the input line, the scrollback
 * from the bottom up and the scroll bar. The renderer's colour and clip region are shared state,
 * so both are put back at the end.
 */
#include <algorithm>
#include <cmath>
#include <ctime>

#include "common/format.h"
#include "common/product.h"
#include "common/utf8.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/console/cvars.h"
#include "engine/client/re.h"
#include "engine/client/screen.h"

namespace {

/// The bar under the input line that shows which part of a long line is in view.
constexpr Color::Color yellow{1, 1, 0, 0.25};
constexpr float OVERSTRIKE_CURSOR_HEIGHT = 12.307692f;
/// The cursor blinks with this bit of the real time in milliseconds.
constexpr int CURSOR_BLINK_BIT = 256;

/// Rows of the text area, counted from the top, for the lines drawn on its right.
enum FloatingRow {
    GAME_ROW = 0,
    ENGINE_ROW = 1,
    BUFFER_ROW = 3,
    DISPLAY_ROW = 4,
    SCROLLBAR_ROW = 6,
    ANIMATION_ROW = 8
};

int WindowWidth() {
    return cls.glconfig.windowWidth;
}

Color::Color WithAlpha(Color::Color color, float alpha) {
    color.alpha = alpha;
    return color;
}

void Fill(float x, float y, float width, float height, const Color::Color& color) {
    re.SetColor(color);
    re.StretchPic(x, y, width, height, 0, 0, 1, 1, cls.whiteShader);
}

// Counts the bytes that do not continue a UTF-8 sequence, which have the form 10xxxxxx. The two
// bytes C3 A9 thus count as one character.
int CountCharacters(std::string_view text) {
    int count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

float TextWidth(std::string_view text) {
    return SCR_ConsoleFontStringWidth(text, CountCharacters(text));
}

void DebugLine(FloatingRow row, std::string_view text) {
    if (con_debug->intValue)
        Con_DrawRightFloatingTextLine(row, Color::White, text);
}

/// Puts back the defaults of settings that would leave no room for the console, and lays it out again.
void CheckSettings() {
    console_t& con = consoleState;
    const auto reset = [](std::initializer_list<const char*> names) {
        for (const char* name : names)
            Cvar_Reset(name);
        // Laid out again after each reset, so that the next check judges the geometry that the new
        // values give.
        Con_UpdateConsoleState();
    };
    Con_UpdateConsoleState();
    if (con_height->floatValue < 1 || con_height->floatValue > 100)
        reset({"con_height"});
    if (con_animationSpeed->floatValue <= 0)
        reset({"con_animationSpeed"});
    // The number of lines is judged only when fully open, because a console that slides has too
    // little height for a while without any setting being at fault.
    if (con_height->floatValue < con_margin->floatValue || (con.visibleLines <= 0 && con.openFraction == 1))
        reset({"con_height", "con_margin"});
    // At 640 pixels with a margin of 10, a padding of 200 gives 400 against 640 - 2 * 210 = 220,
    // so the three settings are reset.
    if (2 * con_horizontalPadding->floatValue >= WindowWidth() - 2 * (con.padding.sides + con.margin.sides))
        reset({"con_horizontalPadding", "con_borderWidth", "con_margin"});
    // Comes last, as the line width has to fit the geometry that the resets have settled.
    Con_CheckResize();
}

void DrawFrame() {
    const console_t& con = consoleState;
    const float width = static_cast<float>(WindowWidth() - 2 * con.margin.sides);
    const auto [margin, border, height] = std::tuple(con.margin, con.border, static_cast<float>(con.height));

    Fill(margin.sides, margin.top, width, height,
         {con_colorRed->floatValue, con_colorGreen->floatValue, con_colorBlue->floatValue,
          con_colorAlpha->floatValue * con.alphaFactor});

    const Color::Color color{con_borderColorRed->floatValue, con_borderColorGreen->floatValue,
                             con_borderColorBlue->floatValue, con_borderColorAlpha->floatValue * con.alphaFactor};
    if (con_margin->intValue != 0) {
        // Each of the four strips takes in one corner, so with equal border widths no part of the
        // translucent border is painted twice and looks denser.
        Fill(margin.sides - border.sides, margin.top - border.top, width + border.sides, border.top, color);
        Fill(margin.sides - border.sides, margin.top, border.sides, height + border.bottom, color);
        Fill(WindowWidth() - margin.sides, margin.top - border.top, border.sides, border.top + height, color);
        // A positive margin makes both border widths equal, which puts this strip right below the
        // box. A negative one sets border.top to 0, and the strip moves up inside the box.
        Fill(margin.sides, margin.top + height + border.top - border.bottom, width + border.sides, border.bottom,
             color);
    } else {
        // Without a margin the console touches the window's edges, and only its lower edge needs a
        // border.
        Fill(0, height, width, border.bottom, color);
    }
}

/// The local time, with a colon that blinks once a second, and the prompt.
std::string Prompt() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Str::Format("^0[^3%02d%c%02d^0]^* %s", local.tm_hour, local.tm_sec & 1 ? ':' : ' ', local.tm_min,
                       con_prompt->text);
}

void DrawInputLine(float baseline, float textAlpha) {
    const console_t& con = consoleState;
    const float alpha = textAlpha * con.alphaFactor;
    const int x = con.margin.sides + con.padding.sides;
    const std::string prompt = Prompt();
    SCR_DrawSmallStringExt(x, static_cast<int>(baseline), prompt, WithAlpha(Color::White, alpha), false);

    const Console::Field& field = g_consoleField;
    const std::u32string& text = field.Text();
    // Measured without the colour codes, which take up no room on the screen.
    const float textStart = x + TextWidth(Color::StripColors(prompt));
    // The scroll offset is capped because substr throws when it starts past the end of the text.
    const size_t scroll = std::min(field.Scroll(), text.size());
    const std::string visible = Str::UTF32To8(std::u32string_view(text).substr(scroll, field.Width() - 1));
    SCR_DrawSmallStringExt(static_cast<int>(textStart), static_cast<int>(baseline), visible,
                           WithAlpha(Color::White, alpha), true);

    const int shown = CountCharacters(visible);
    const float shownWidth = TextWidth(visible);
    if (text.size() > static_cast<size_t>(shown)) {
        const float length = static_cast<float>(text.size());
        // The bar maps the whole text onto the shown width. With 50 of 100 characters shown in 400
        // pixels and a scroll of 25, it starts 100 pixels in and is 200 wide.
        Fill(textStart + scroll * shownWidth / length, baseline + 3, shown * shownWidth / length, 2, yellow);
    }

    // The bit flips every 256 ms, so the cursor is shown for one such span and hidden for the
    // next. The cursor has to be drawn last for this return to skip nothing else.
    if (cls.realtime & CURSOR_BLINK_BIT)
        return;
    // The sizes are unsigned, so a cursor before the scroll offset would wrap round to a huge
    // length. With the cursor at 3 and a scroll of 5, the maximum makes the length 0.
    const std::string beforeCursor =
        Str::UTF32To8(std::u32string_view(text).substr(scroll, std::max(field.Cursor(), scroll) - scroll));
    const float cursorHeight = overstrikeModeOn ? OVERSTRIKE_CURSOR_HEIGHT : 2;
    Fill(textStart + TextWidth(beforeCursor), baseline + 2 - cursorHeight, 8, cursorHeight,
         WithAlpha(Color::White, con.alphaFactor * 0.66f));
}

void DrawLine(const std::string& line, float baseline) {
    const console_t& con = consoleState;
    float x = static_cast<float>(con.margin.sides + con.padding.sides);
    // Text before the first colour code is white, whatever colour was set by the drawing before
    // it.
    re.SetColor(WithAlpha(Color::White, con.alphaFactor));
    for (const Color::Token& token : Color::TokenIterator(line)) {
        if (token.kind == Color::Token::Kind::COLOR) {
            re.SetColor(WithAlpha(token.color, con.alphaFactor));
            continue;
        }
        const int codePoint = G_UTF8_CodePoint(token.Visible());
        // Only the drawn place is rounded. x keeps its fraction, so rounding errors do not add up
        // along the line.
        SCR_DrawConsoleFontUnichar(std::round(x), baseline, codePoint);
        x += SCR_ConsoleFontCharWidth(codePoint);
    }
}

/// Draws the scrollback upwards from the baseline of its bottom line.
void DrawScrollback(float baseline, float topLimit, int lineHeight) {
    const console_t& con = consoleState;
    const int last = con.LastLineIndex();
    int index = static_cast<int>(std::floor(con.scrollPosition));

    // Scrolled up from the end, the bottom row shows a caret in every fourth column instead of
    // text, and the lines start one row higher.
    if (index < last) {
        re.SetColor(WithAlpha(Color::White, con.alphaFactor * 0.66f));
        for (int i = 0; i < con.lineWidth; i += 4)
            SCR_DrawConsoleFontUnichar(con.margin.sides + con.padding.sides + (i + 1.5f) * Con_CharWidth(), baseline,
                                       '^');
        baseline -= lineHeight;
    }

    // Between two lines the later one is drawn too, on its way to where it will stand once the row of carets goes.
    const float fraction = con.scrollPosition - std::floor(con.scrollPosition);
    if (fraction > 0 && index < last) {
        baseline += fraction * lineHeight;
        index++;
    }
    // When the line last read is also the last line, there is nothing newer to mark off, and the
    // red rule is left out.
    const bool marked = con.lastReadLineIndex != last;
    for (; index >= 0 && baseline > topLimit; index--, baseline -= lineHeight) {
        // A scroll position beyond the last line leaves its rows empty instead of reading past the
        // vector.
        if (index > last)
            continue;
        DrawLine(con.lines[index], baseline);
        if (marked && index == con.lastReadLineIndex - 1) {
            const float left = static_cast<float>(con.margin.sides + con.border.sides);
            Fill(left, baseline + 2, WindowWidth() - 2 * left, 1, {0.8f, 0, 0, con.alphaFactor * 0.5f});
        }
    }
}

void DrawScrollBar() {
    const console_t& con = consoleState;
    const int n = static_cast<int>(con.lines.size());
    const float h = static_cast<float>(con.height - con.padding.top - con.padding.bottom);
    const float x = static_cast<float>(WindowWidth() - con.margin.sides - con.padding.sides - 2 * con.border.sides);
    // The track takes the middle 80 percent of the height, with a tenth left free above and below.
    const float y = con.margin.top + con.border.top + con.padding.top + 0.1f * h;
    const float width = static_cast<float>(2 * con.border.sides), trackHeight = 0.8f * h;
    Fill(x, y, width, trackHeight, {0.2f, 0.2f, 0.2f, con.alphaFactor * 0.75f});

    // The handle's share of the track is the share of lines in view, and it fills the track when
    // all of them fit. Without lines it is 0, and no handle is drawn.
    const float size = n == 0 ? 0 : std::min(static_cast<float>(con.visibleLines) / n, 1.0f) * trackHeight;
    // With 20 of 100 lines visible and a track of 400 pixels the handle is 80 high, and scroll
    // position 99 puts it at 79 * 320 / 80 = 316. The divisor is at least 1 for a scrollback that
    // fits entirely.
    const float position = (con.scrollPosition - std::min(con.visibleLines, n)) * (trackHeight - size) /
                           static_cast<float>(std::max(1, n - con.visibleLines));
    if (size > 0 && position >= 0)
        Fill(x, y + position, width, size, {0.5f, 0.5f, 0.5f, con.alphaFactor});
    else if (n != 0)
        Fill(x, y, width, size, {-0.5f * position, 0.5f, 0.5f, con.alphaFactor});
    DebugLine(SCROLLBAR_ROW,
              Str::Format("Scrollbar (px): Size %d HandleSize %d Position %d", static_cast<int>(trackHeight),
                          static_cast<int>(size), static_cast<int>(position)));
}

void DrawText() {
    const console_t& con = consoleState;
    const auto [lineHeight, descent] = Con_LineMetrics();
    const float inputBaseline =
        static_cast<float>(con.margin.top + con.height - con.padding.bottom - con.border.top - 1 - descent);
    const float topLimit = static_cast<float>(con.margin.top + con.border.top + con.padding.top - 1 - descent);
    // While the console slides open there may be no room yet for even the input line, and the text
    // waits.
    if (inputBaseline <= topLimit)
        return;
    // The input line fades in over the first line height of room: 4 of 16 pixels give 0.25.
    const float textAlpha = std::min(1.0f, (inputBaseline - topLimit) / lineHeight);
    DrawInputLine(inputBaseline, textAlpha);

    const float bottomBaseline = inputBaseline - lineHeight;
    // The same test one row higher; until it passes, the scrollback and the scroll bar are left
    // out.
    if (bottomBaseline <= topLimit)
        return;
    DebugLine(BUFFER_ROW, Str::Format("Buffer (lines): ScrollbackLength %d", static_cast<int>(con.lines.size())));
    DebugLine(DISPLAY_ROW, Str::Format("Display (lines): From %d to %d (%d a %i px)", 0, con.scrollLineIndex,
                                       con.visibleLines, lineHeight));
    DrawScrollback(bottomBaseline, topLimit, lineHeight);
    DrawScrollBar();
}

} // namespace

void Con_DrawConsole() {
    const console_t& con = consoleState;
    // Has to come first, as the geometry may be out of date after a change of window, font or
    // settings.
    CheckSettings();
    DrawFrame();

    const float right = static_cast<float>(WindowWidth() - con.margin.sides - con.border.sides);
    const float top = static_cast<float>(con.margin.top + con.border.top);
    // Set after the frame is drawn, because the borders lie outside this region and would be cut
    // away.
    re.SetClipRegion(Vec4(con.margin.sides + con.border.sides, top, right, top + con.height));

    // Goes by openFraction and not alphaFactor, so the version lines fade in even when
    // con_animationType keeps the rest opaque.
    const Color::Color versionColor = WithAlpha(Color::White, con.openFraction * 0.66f);
    Con_DrawRightFloatingTextLine(GAME_ROW, versionColor, Str::Format("%s %s", PRODUCT_NAME, PRODUCT_VERSION));
    Con_DrawRightFloatingTextLine(ENGINE_ROW, versionColor, Str::Format("Torvex Engine %s", PRODUCT_VERSION));
    DebugLine(ANIMATION_ROW, Str::Format("Animation: target %d current fraction %f alpha %f", con.isOpened,
                                         con.openFraction, con.alphaFactor));
    DrawText();

    re.SetColor(Color::White);
    // The clip region would otherwise cut whatever is drawn after the console.
    re.SetClipRegion(std::nullopt);
}

void Con_DrawRightFloatingTextLine(int lineNumber, const Color::Color& color, std::string_view text) {
    const console_t& con = consoleState;
    const int lineHeight = Con_LineMetrics().height;
    const float y =
        static_cast<float>(con.margin.top + lineHeight + con.border.top + lineNumber * lineHeight + con.padding.top);
    // The width is measured first so that the text ends at the right padding. Colour codes are not
    // interpreted here; they would be drawn as plain characters.
    float x = WindowWidth() - TextWidth(text) - con.margin.sides - con.padding.sides;
    re.SetColor(color);
    for (size_t i = 0; i < text.size();) {
        const size_t length = std::min(Str::UTF8Width(text[i]), text.size() - i);
        const int codePoint = G_UTF8_CodePoint(text.substr(i, length));
        SCR_DrawConsoleFontUnichar(x, y, codePoint);
        x += SCR_ConsoleFontCharWidth(codePoint);
        i += length;
    }
}

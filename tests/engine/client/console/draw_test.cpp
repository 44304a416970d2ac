/*
 * Renders the console into a picture and checks the colours, extents and pixel counts found there.
 * The fixture starts a renderer with the console's materials, and Draw then computes the layout,
 * adds lines and renders one frame, in that order. Tests change the look through cvars and through
 * consoleState, cls and g_consoleField, which are global, so the destructor puts back what later
 * tests rely on. Several tests run once with the legacy character set and once more after UseFont.
 */
#include <gtest/gtest.h>

#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/re.h"
#include "engine/client/screen.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/legacy_cvar.h"
#include "support/renderer/renderer_host.h"

namespace {

using namespace Testing;

constexpr int WIDTH = RendererHost::WIDTH;
constexpr int HEIGHT = RendererHost::HEIGHT;
/// The default background, at half alpha over black.
constexpr Rgb BACKGROUND{0, 23, 38};
/// The default border, white at 0.2 over black.
constexpr Rgb BORDER{51, 51, 51};
constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb RED{255, 0, 0};

/// The base pak's console materials and font in a renderer, and a console that is open.
class ConsolePicture : public testing::Test {
protected:
    ConsolePicture() {
        host_.files.MountBuilt("graventhorpe");
        // The host is built with start off, so that the pak is mounted before the renderer looks
        // for its materials.
        host_.Start();
        re = host_.re;
        cls.glconfig.windowWidth = WIDTH;
        cls.glconfig.windowHeight = HEIGHT;
        cls.whiteShader = re.RegisterShader("white", 4);
        cls.charSetShader = re.RegisterShader("gfx/2d/bigchars", 1);
        Con_Init();
        consoleState.isOpened = true;
        // Fully open from the first frame, without running the opening animation.
        consoleState.openFraction = 1;
        // A time at which the blinking cursor is hidden, so that it doesn't add pixels to pictures
        // that aren't about it.
        cls.realtime = 256;
    }
    ~ConsolePicture() override {
        for (const char* name : {"con_margin", "con_height", "con_animationType", "con_prompt"})
            Cvar_Reset(name);
        consoleState = {};
        cls = {};
        // The global table came from host_, which is destroyed after this body, so it is emptied
        // while the host still exists.
        re = {};
    }

    void UseFont() {
        cls.consoleFont = re.RegisterFont("fonts/unifont.ttf", 16);
        // A failed assertion leaves this helper but not the test that called it, which then goes
        // on with useLegacyConsoleFont unchanged.
        ASSERT_NE(cls.consoleFont, nullptr);
        cls.useLegacyConsoleFont = false;
    }

    Picture Draw(std::initializer_list<std::string_view> lines = {}) {
        // The line width has to be settled before lines are added, because Con_AddLine wraps at
        // that width.
        Con_UpdateConsoleState();
        Con_CheckResize();
        for (std::string_view line : lines)
            Con_AddLine(line);
        // Puts the view at its target at once. Otherwise the picture would depend on how far the
        // smooth scrolling had come, as no animation step runs here.
        consoleState.scrollPosition = static_cast<float>(consoleState.scrollLineIndex);
        return host_.DrawFrame(Con_DrawConsole);
    }

    RendererHost host_{{.start = false}};
};

TEST_F(ConsolePicture, DrawsBackgroundAndBorderInsideTheMargin) {
    const Picture picture = Draw();
    // 10 units of margin are 5 pixels of this window, and the border is 1 pixel outside them.
    EXPECT_TRUE(IsNear(picture.At(2, 2), BLACK));
    EXPECT_TRUE(IsNear(picture.At(WIDTH / 2, 4), BORDER));
    EXPECT_TRUE(IsNear(picture.At(4, 50), BORDER));
    EXPECT_TRUE(IsNear(picture.At(WIDTH / 2, 20), BACKGROUND));
    const Area console = picture.Extent(BACKGROUND);
    EXPECT_EQ(console.x, 5);
    EXPECT_EQ(console.y, 5);
    // 55% of what the margins and borders leave, less what does not make a whole line.
    EXPECT_GT(console.height, HEIGHT * 0.45);
    EXPECT_LE(console.height, HEIGHT * 0.55);
    EXPECT_TRUE(IsNear(picture.At(WIDTH / 2, HEIGHT - 5), BLACK));
}

TEST_F(ConsolePicture, WithoutMarginItTouchesTheTopAndKeepsOnlyItsBottomBorder) {
    Cvar::SetValue("con_margin", "0");
    const Picture picture = Draw();
    EXPECT_TRUE(IsNear(picture.At(0, 0), BACKGROUND));
    EXPECT_TRUE(IsNear(picture.At(WIDTH - 1, 0), BACKGROUND));
    const Area console = picture.Extent(BACKGROUND);
    // Without a margin the background starts at row 0, so its height is also the index of the
    // first row below it, the border. The row after that is already outside the console.
    EXPECT_TRUE(IsNear(picture.At(WIDTH / 2, console.height), BORDER));
    EXPECT_TRUE(IsNear(picture.At(WIDTH / 2, console.height + 1), BLACK));
}

TEST_F(ConsolePicture, ShowsTheNewestLinesAboveTheInputLineInTheirColours) {
    for (bool font : {false, true}) {
        if (font)
            UseFont();
        const Picture picture = Draw({"^1" + std::string(30, 'W'), "plain"});
        // The glyphs' edges are blended with the background.
        const Area red = picture.Extent(RED, 110);
        // Four pixels for each of the 30 letters is a loose lower bound that suits both fonts.
        EXPECT_GT(red.width, 30 * 4) << font;
        EXPECT_GT(red.height, 6) << font;
        const Area console = picture.Extent(BACKGROUND);
        // Two lines of text sit between the red one and the bottom: the plain line and the input line.
        EXPECT_GT(console.y + console.height - (red.y + red.height), 2 * 12) << font;
        // The second pass would otherwise find the first pass's red line in the picture as well
        // and measure both together.
        consoleState.lines.clear();
    }
}

TEST_F(ConsolePicture, CharactersOutsideTheCharacterSetDrawItsFirstCell) {
    const auto draw = [&](int codePoint) {
        return host_.DrawFrame([&] {
            re.SetColor(Color::White);
            SCR_DrawConsoleFontUnichar(10, 20, codePoint);
        });
    };
    // 300 has no cell in the character set, so it must give the same picture as 0, while 'A' must
    // differ from it. A blank leaves the whole picture black in both fonts.
    EXPECT_EQ(draw(300), draw(0));
    EXPECT_NE(draw('A'), draw(0));
    EXPECT_EQ(draw(' ').Count(BLACK), WIDTH * HEIGHT);
    UseFont();
    EXPECT_EQ(draw(' ').Count(BLACK), WIDTH * HEIGHT);
    EXPECT_LT(draw('A').Count(BLACK), WIDTH * HEIGHT);
}

TEST_F(ConsolePicture, ColourCodesColourTheTextAndAreShownOnRequest) {
    constexpr Rgb GREEN{0, 255, 0};
    for (bool font : {false, true}) {
        if (font)
            UseFont();
        const auto green = [&](bool showCodes) {
            return host_.DrawFrame([&] { SCR_DrawSmallStringExt(10, 40, "^2WWW", Color::White, showCodes); })
                .Extent(GREEN, 110);
        };
        // With the codes shown, "^2" is drawn ahead of the letters and pushes their right edge
        // along by its own width. That is the difference measured below, within a pixel.
        const float codeWidth = SCR_ConsoleFontStringWidth("^2", 2);
        EXPECT_NEAR(green(false).x, 10, 2) << font;
        const auto right = [](const Area& area) { return area.x + area.width; };
        EXPECT_NEAR(right(green(true)) - right(green(false)), codeWidth, 1) << font;
        // The second argument limits how many characters are measured, so 0 gives no width even
        // for a text that isn't empty.
        EXPECT_EQ(SCR_ConsoleFontStringWidth("WWW", 0), 0);
    }
}

TEST_F(ConsolePicture, CursorBlinksEvery256Milliseconds) {
    g_consoleField.SetText(U"typed");
    // White at 0.66 over the background, as the version lines are too.
    const auto cursorColoured = [&](int realtime) {
        cls.realtime = realtime;
        return Draw().Count({168, 176, 181}, 4);
    };
    // The version lines share the cursor's colour, so the count itself says little. What matters
    // is the drop of 8 * 2 pixels, the size of the cursor, between 256 and 511.
    const int shown = cursorColoured(0);
    EXPECT_EQ(cursorColoured(255), shown);
    EXPECT_EQ(cursorColoured(256), shown - 8 * 2);
    EXPECT_EQ(cursorColoured(511), shown - 8 * 2);
    EXPECT_EQ(cursorColoured(512), shown);
}

TEST_F(ConsolePicture, ScrolledBackItShowsCaretsAndMovesTheHandleUp) {
    constexpr Rgb HANDLE{127, 127, 127};
    // Sets the line width and the number of visible lines, which the added lines and the positions
    // below depend on.
    Draw();
    for (int i = 0; i < 40; i++)
        Con_AddLine("line " + std::to_string(i));
    const auto scrolledTo = [&](int index) {
        consoleState.scrollLineIndex = index;
        return Draw();
    };
    // The 40 lines have the indices 0 to 39, so this is the bottom. The other picture is one line
    // below the first full page.
    const Picture atEnd = scrolledTo(39);
    const Picture back = scrolledTo(consoleState.visibleLines);
    const Area endHandle = atEnd.Extent(HANDLE), backHandle = back.Extent(HANDLE);
    EXPECT_GT(endHandle.height, 0);
    // The handle's size depends on the number of lines, which is the same in both pictures, so
    // only rounding may change it.
    EXPECT_NEAR(backHandle.height, endHandle.height, 1);
    EXPECT_LT(backHandle.y, endHandle.y);

    // The ninth caret, far to the right of the lines' text, on the bottom line of the scrollback.
    const console_t& con = consoleState;
    // The baseline of the input line, less the 16 pixels of one text line: the lowest line of the
    // scrollback.
    const int bottomBaseline = con.margin.top + con.height - con.padding.bottom - con.border.top - 1 - 16;
    const auto ink = [&](const Picture& picture) {
        int count = 0;
        // From 12 rows above the baseline to 3 below it, these 16 rows take in a whole character
        // cell.
        for (int y = bottomBaseline - 12; y < bottomBaseline + 4; y++) {
            for (int x = 0; x < 8; x++)
                count += !IsNear(picture.At(con.margin.sides + con.padding.sides + 33.5 * 8 + x, y), BACKGROUND, 8);
        }
        return count;
    };
    EXPECT_GT(ink(back), 0);
    EXPECT_EQ(ink(atEnd), 0);
}

TEST_F(ConsolePicture, NothingIsDividedByZero) {
    Cvar::SetValue("con_debug", "1");
    UseFont();
    Draw();
    const int advance = re.GlyphChar(*cls.consoleFont, 'W').xSkip;
    // A kerning of minus the advance would leave "W" no width at all. Con_CharWidth then gives 1,
    // so the console's width can still be divided by it.
    Cvar::SetValue("cl_consoleFontKerning", std::to_string(-advance));
    EXPECT_EQ(Con_CharWidth(), 1);
    Draw();
    // With characters one pixel wide, the line holds nearly as many of them as the console has
    // pixels.
    EXPECT_GT(consoleState.lineWidth, WIDTH / 2);

    // As many lines as fit: the scroll bar's handle has no room to move.
    Cvar::SetValue("cl_consoleFontKerning", "0");
    Draw();
    // Exactly as many lines as are visible make the scrollable range zero, the other divisor that
    // could vanish.
    consoleState.lines.assign(consoleState.visibleLines, "line");
    consoleState.scrollLineIndex = consoleState.LastLineIndex();
    const Picture picture = Draw();
    EXPECT_GT(picture.Count({127, 127, 127}), 0);
    // The destructor's list of cvars doesn't include this one.
    Cvar_Reset("con_debug");
}

TEST_F(ConsolePicture, ALongInputLineShowsABarOfWhereItsViewLies) {
    // Yellow at 0.25 over the background, 3 pixels below the input line's baseline.
    constexpr Rgb BAR{64, 81, 29};
    const auto bar = [&] {
        const Picture picture = Draw();
        const console_t& con = consoleState;
        const int y = con.margin.top + con.height - con.padding.bottom - con.border.top - 1 + 3;
        // The first column of the bar and the one after its last; a pair of -1 means that no bar
        // was found.
        std::pair<int, int> extent{-1, -1};
        for (int x = 0; x < WIDTH; x++) {
            // Two rows must match, so a lone pixel of a similar colour isn't taken for the bar.
            if (IsNear(picture.At(x, y), BAR, 3) && IsNear(picture.At(x, y + 1), BAR, 3))
                extent = {extent.first < 0 ? x : extent.first, x + 1};
        }
        return extent;
    };
    g_consoleField.SetText(U"short");
    EXPECT_EQ(bar(), std::pair(-1, -1));

    // 200 characters are more than the view holds. SetText leaves the view at the end of the text,
    // and CursorStart brings it back to the beginning.
    g_consoleField.SetText(std::u32string(200, U'x'));
    const auto [endLeft, endRight] = bar();
    g_consoleField.CursorStart();
    const auto [startLeft, startRight] = bar();
    EXPECT_GT(endLeft, startLeft);
    // At the end the view holds only what follows its last step.
    EXPECT_GT(endRight - endLeft, 0);
    EXPECT_GT(startRight - startLeft, endRight - endLeft);
}

TEST_F(ConsolePicture, AnimationTypeChoosesSlideOrFade) {
    consoleState.openFraction = 0.5;
    // Reads the computed layout instead of a picture. Half open, type 1 halves the height, type 2
    // the alpha and type 3 both, while type 0 ignores the fraction.
    const auto height = [&](const char* type) {
        Cvar::SetValue("con_animationType", type);
        Con_UpdateConsoleState();
        return std::pair{consoleState.height, consoleState.alphaFactor};
    };
    const auto full = height("0");
    EXPECT_EQ(full.second, 1);
    EXPECT_EQ(height("1"), std::pair(full.first / 2, 1.0f));
    EXPECT_EQ(height("2"), std::pair(full.first, 0.5f));
    EXPECT_EQ(height("3"), std::pair(full.first / 2, 0.5f));
}

TEST_F(ConsolePicture, ResetsSettingsThatLeaveNoRoom) {
    for (auto [name, value] : {std::pair{"con_height", "0"}, {"con_height", "500"}, {"con_margin", "200"}}) {
        Cvar::SetValue(name, value);
        Draw();
        // Whichever of the two settings was out of range, both must end at their defaults, and at
        // least one line must fit.
        EXPECT_EQ(Cvar::GetValue("con_height"), "55") << name << value;
        EXPECT_EQ(Cvar::GetValue("con_margin"), "10") << name << value;
        EXPECT_GT(consoleState.visibleLines, 0);
    }
}

} // namespace

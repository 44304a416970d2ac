/*
 * Sends keys to Console_Key and checks what they do to the input line, the scroll position, the
 * overstrike mode and the command buffer. The fixture puts the shared globals into a known state
 * before a test and clears them after it. Ctrl, Alt and Shift are read from the key table, so Hold
 * has to come before the key they modify, while Num Lock comes from SDL's modifier state. A
 * command typed into the line takes effect once Cmd::ExecuteCommandBuffer runs.
 */
#include <SDL.h>
#include <gmock/gmock.h>

#include <cstdlib>

#include "abi/client_state.h"
#include "common/utf8.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/sys/input/bindings.h"
#include "support/core/log_capture.h"

using Keyboard::Key;

namespace {

const Key CHAR_A = Key::FromCharacter('a');

Key Keynum(int number) {
    return Key::FromKeynum(number);
}

// Changes the key's state in the table alone; Console_Key gets no event for it.
void Hold(keyNum_t number, bool down = true) {
    keys[Keynum(number)].down = down;
}

std::string Line() {
    return Str::UTF32To8(g_consoleField.Text());
}

/// An open console with a typed line and 100 lines of scrollback, 10 of them visible.
struct ConsoleKeys : testing::Test {
    // Members are initialised before the constructor's body, so this holds the mode from before
    // the test, which the destructor puts back.
    const bool overstrike = overstrikeModeOn;

    ConsoleKeys() {
        Con_Init();
        keys.clear();
        cls.keyCatchers = KEYCATCH_CONSOLE;
        cls.state = ConnectionState::CONNECTED;
        consoleState.lines.assign(100, "line");
        consoleState.visibleLines = 10;
        // The last index of the 100 lines: a test starts at the bottom.
        consoleState.scrollLineIndex = 99;
        g_consoleField.SetText(U"shout hello");
        overstrikeModeOn = false;
    }
    ~ConsoleKeys() override {
        overstrikeModeOn = overstrike;
        keys.clear();
        cls = {};
        consoleState = {};
        g_consoleField.Clear();
        SDL_SetModState(KMOD_NONE);
    }

    Testing::LogCapture log;
};

} // namespace

// Downwards, 97 + 5 stops at the last index, 99, and an empty console keeps its -1. Upwards the
// limit is 9, where the first ten lines fill the console. With 6 lines the position 5 is already
// above that limit and stays, since scrolling up must not move it down to 9.
TEST(ConsoleScroll, StaysWithinTheLinesAndAConsoleFull) {
    EXPECT_EQ(Con_ScrollDown(90, 5, 100), 95);
    EXPECT_EQ(Con_ScrollDown(97, 5, 100), 99);
    EXPECT_EQ(Con_ScrollDown(-1, 5, 0), -1);
    EXPECT_EQ(Con_ScrollUp(50, 5, 10, 100), 45);
    EXPECT_EQ(Con_ScrollUp(14, 5, 10, 100), 9);
    EXPECT_EQ(Con_ScrollUp(5, 5, 10, 6), 5);
}

TEST(ConsoleScroll, ToTheTopGoesFirstToThePageAfterTheLastLineRead) {
    const struct {
        int position, lastRead, lines, top;
    } cases[] = {
        {99, 0, 100, 9},  {99, 40, 100, 50},
        {50, 40, 100, 9}, {20, 0, 5, 4}, // fewer lines than the console holds: never past the last one
        {3, 2, 4, 3},     {-1, 0, 0, -1},
    };
    for (const auto& [position, lastRead, lines, top] : cases)
        EXPECT_EQ(Con_ScrollToTop(position, lastRead, 10, lines), top) << position << " " << lastRead << " " << lines;
}

TEST_F(ConsoleKeys, EditTheInputLine) {
    // DEL takes the "s", the cursor steps over the "h", and BACKSPACE takes that, which leaves the
    // cursor at the start.
    Console_Key(Keynum(K_HOME));
    Console_Key(Keynum(K_DEL));
    Console_Key(Keynum(K_RIGHTARROW));
    Console_Key(Keynum(K_BACKSPACE));
    EXPECT_EQ(Line(), "out hello");
    Hold(K_CTRL);
    // Ctrl+E goes to the end, two steps left stand before "lo", and Ctrl+K cuts from there.
    Console_Key(Key::FromCharacter('e'));
    Console_Key(Keynum(K_LEFTARROW));
    Console_Key(Keynum(K_LEFTARROW));
    Console_Key(Key::FromCharacter('k'));
    EXPECT_EQ(Line(), "out hel");
    Console_Key(Key::FromCharacter('a'));
    Console_Key(Key::FromCharacter('d'));
    EXPECT_EQ(Line(), "ut hel");
    // The cursor stands at the start here, so an empty line proves that Ctrl+U removes what
    // follows the cursor too.
    Console_Key(Key::FromCharacter('u'));
    EXPECT_EQ(Line(), "");
}

TEST_F(ConsoleKeys, CharactersWithoutCtrlAndScanCodesDoNothing) {
    for (const Key key : {CHAR_A, Key::FromCharacter('u'), Key::FromScancode(4), Key()})
        Console_Key(key);
    EXPECT_EQ(Line(), "shout hello");
}

TEST_F(ConsoleKeys, InsTogglesOverstrike) {
    Console_Key(Keynum(K_INS));
    EXPECT_TRUE(overstrikeModeOn);
    Console_Key(Keynum(K_INS));
    EXPECT_FALSE(overstrikeModeOn);
}

TEST_F(ConsoleKeys, EnterRunsTheLineUnlessAltIsHeld) {
    std::vector<std::string> ran;
    const Cmd::FunctionCmd shout("shout", Cmd::FLAG_BASE, "",
                                 [&](const Cmd::Args& args) { ran.push_back(args.Argv(1)); });
    Hold(K_ALT);
    Console_Key(Keynum(K_ENTER));
    // Running the buffer shows that Enter queued nothing under Alt, not merely that nothing has
    // run yet.
    Cmd::ExecuteCommandBuffer();
    EXPECT_TRUE(ran.empty());
    Hold(K_ALT, false);
    Console_Key(Keynum(K_KP_ENTER));
    Cmd::ExecuteCommandBuffer();
    EXPECT_THAT(ran, testing::ElementsAre("hello"));
    EXPECT_TRUE(log.Contains("]shout hello"));
    EXPECT_EQ(Line(), "");

    Console_Key(Keynum(K_UPARROW));
    EXPECT_EQ(Line(), "shout hello");
}

TEST_F(ConsoleKeys, PagesAndTheWheelScroll) {
    Console_Key(Keynum(K_PGUP));
    EXPECT_EQ(consoleState.scrollLineIndex, 94);
    Hold(K_CTRL);
    Console_Key(Keynum(K_MWHEELUP));
    EXPECT_EQ(consoleState.scrollLineIndex, 79);
    Console_Key(Keynum(K_END));
    EXPECT_EQ(consoleState.scrollLineIndex, 99);
    Hold(K_CTRL, false);
    // PGDN moves 5 lines and stops at the last one, so it makes up for a wheel step of up to 5.
    Console_Key(Keynum(K_MWHEELUP));
    Console_Key(Keynum(K_PGDN));
    EXPECT_EQ(consoleState.scrollLineIndex, 99);
}

TEST_F(ConsoleKeys, TheKeypadMovesOnlyWithNumLockOff) {
    SDL_SetModState(KMOD_NUM);
    Console_Key(Keynum(K_KP_PGUP));
    EXPECT_EQ(consoleState.scrollLineIndex, 99);
    SDL_SetModState(KMOD_NONE);
    Console_Key(Keynum(K_KP_PGUP));
    EXPECT_EQ(consoleState.scrollLineIndex, 94);
    Console_Key(Keynum(K_KP_HOME));
    EXPECT_EQ(consoleState.scrollLineIndex, 94);
}

TEST_F(ConsoleKeys, EscapeAndCtrlLCloseAndClear) {
    Hold(K_CTRL);
    Console_Key(Key::FromCharacter('l'));
    // Ctrl+L goes through the command buffer, so the lines are still there until it runs.
    Cmd::ExecuteCommandBuffer();
    EXPECT_TRUE(consoleState.lines.empty());
    consoleState.isOpened = true;
    Console_Key(Keynum(K_ESCAPE));
    EXPECT_EQ(cls.keyCatchers, 0);
}

// The clipboard gives blanks for its line breaks and tabs.
TEST_F(ConsoleKeys, PasteInsertsAtTheCursorOrOverstrikes) {
    // SDL's clipboard needs the video subsystem, and the dummy driver provides one without a
    // display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_SetClipboardText("a\tb\n\u00e9");
    g_consoleField.SetText(U"xyz");
    g_consoleField.SetCursor(1);
    Hold(K_CTRL);
    Console_Key(Key::FromCharacter('v'));
    EXPECT_EQ(Line(), "xa b \u00e9yz");
    Hold(K_CTRL, false);
    // The cursor is now before "yz". The five pasted characters replace those two, and the other
    // three lengthen the line.
    overstrikeModeOn = true;
    Hold(K_SHIFT);
    Console_Key(Keynum(K_INS));
    EXPECT_EQ(Line(), "xa b \u00e9a b \u00e9");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

/*
 * Feeds key, character, mouse and joystick events to the client and checks where they end up: in
 * the command buffer, the console's input line, the key catchers or the view's motion. Bindings do
 * not run at once but are queued as text, between commands that carry the key's data. The fixture
 * registers commands that only write themselves into `ran`, so a test sends events, calls Run and
 * compares the exact sequence. The client's globals are saved before each test and put back after
 * it.
 */
#include "engine/client/key_events.h"

#include <gmock/gmock.h>

#include "abi/client_state.h"
#include "common/scope_exit.h"
#include "engine/client/cl.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/legacy_command.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/key_state.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/drop.h"

using Keyboard::Key;
using testing::ElementsAre;

namespace {

const Key ENTER = Key::FromKeynum(K_ENTER);
const Key ESCAPE = Key::FromKeynum(K_ESCAPE);
const Key SHIFT = Key::FromKeynum(K_SHIFT);
const Key COMMAND = Key::FromKeynum(K_COMMAND);
// The same physical key under two names, by the character it types and by its place on the
// keyboard. An event carries both, and the commands below print them as char:k and hw:k.
const Key CHAR_K = Key::FromCharacter('k');
const Key HW_K = Key::FromScancode(14);

/// Every command that the buffer runs, with its arguments.
std::vector<std::string> ran;

void Record(const Cmd::Args& args) {
    // Counting from argument 0 keeps the command's own name, so an entry reads like the line that
    // was run.
    ran.push_back(args.EscapedArgs(0));
}

/// A client in a game without cgame, which takes no key, and the key k bound under both of its names. The client, its
/// keys and their bindings are given back as the test found them.
struct KeyRouting : testing::Test {
    // The members below are built before this body runs, so the globals are already saved when it
    // changes them. They are put back only after the destructor's body, which therefore still
    // works on the test's state.
    KeyRouting() {
        Con_Init();
        cls.state = ConnectionState::ACTIVE;
        cls.keyCatchers = 0;
        consoleState = {};
        Keyboard::SetBinding(CHAR_K, 0, "say char");
        Keyboard::SetBinding(HW_K, 0, "say hw");
    }
    ~KeyRouting() override {
        // What a test left queued runs while its commands stand.
        Run();
        Keyboard::ClearBindings();
        Con_RemoveCommands();
    }

    static std::vector<std::string> Run() {
        Cmd::ExecuteCommandBuffer();
        // Leaves `ran` empty, so each call returns only what ran since the one before.
        return std::exchange(ran, {});
    }
    static void Press(Key first, Key second = {}, bool repeat = false) {
        // The time, 500 for a press and 600 for a release, comes back as the last argument of the
        // queued commands and tells the two apart.
        CL_KeyEvent(Sys::KeyEvent(first, second, true, repeat, 500));
    }
    static void Release(Key first, Key second = {}) { CL_KeyEvent(Sys::KeyEvent(first, second, false, false, 600)); }

    // The second value is what the global holds during the test. Where both are the same, the
    // guard only saves it.
    const ScopedValue<decltype(keys)> keyStates{keys, decltype(keys)()};
    const ScopedValue<bool> bindingsToSave{bindingsModified, bindingsModified};
    const ScopedValue<int> heldKeys{anykeydown, 0};
    const ScopedValue<int> bindTeam{Keyboard::bindTeam, Keyboard::BIND_TEAM_SPECTATORS};
    // A fixed check value makes the text of each setkeydata and keyup predictable.
    const ScopedValue<Keyboard::KeyData> keyData{Keyboard::plusCommand, Keyboard::KeyData{.check = 77}};
    const ScopedValue<clientStatic_t> client{cls, cls};
    const ScopedValue<console_t> console{consoleState, consoleState};
    const ScopedValue<Console::Field> inputLine{g_consoleField, g_consoleField};
    Testing::CvarGuard cvars;
    Testing::LogCapture log;
    // None of them does anything.
    const Cmd::FunctionCmd setKeyDataCmd{"setkeydata", Cmd::FLAG_BASE, "", Record};
    const Cmd::FunctionCmd keyupCmd{"keyup", Cmd::FLAG_BASE, "", Record};
    const Cmd::FunctionCmd sayCmd{"say", Cmd::FLAG_BASE, "", Record};
    const Cmd::FunctionCmd quitCmd{"quit", Cmd::FLAG_BASE, "", Record};
};

} // namespace

TEST_F(KeyRouting, APressRunsTheBindingOfEachNameOnceWithItsKeyData) {
    Press(CHAR_K, HW_K);
    Press(CHAR_K, HW_K, true);
    // Three commands for each name, in the order in which the event gives them: the key data is
    // set, the binding runs, and a bare setkeydata follows. The repeated press adds nothing.
    EXPECT_THAT(Run(), ElementsAre("setkeydata 77 char:k 500", "say char", "setkeydata", "setkeydata 77 hw:k 500",
                                   "say hw", "setkeydata"));
    // Each name counts as a held key of its own, so one key pressed under two names makes 2.
    EXPECT_EQ(anykeydown, 2);
    Release(HW_K, CHAR_K);
    EXPECT_THAT(Run(), ElementsAre("keyup 77 hw:k 600", "keyup 77 char:k 600"));
    EXPECT_EQ(anykeydown, 0);
}

TEST_F(KeyRouting, TheTeamsBindingWinsOverTheDefaultOne) {
    Keyboard::SetBinding(CHAR_K, Keyboard::BIND_TEAM_HUMANS, "say team");
    Keyboard::bindTeam = Keyboard::BIND_TEAM_HUMANS;
    Press(CHAR_K);
    EXPECT_THAT(Run(), ElementsAre("setkeydata 77 char:k 500", "say team", "setkeydata"));
    // The aliens have no binding for k, so the next press falls back to the one set for team 0.
    // The release in between is needed for the second press to be a new one.
    Keyboard::bindTeam = Keyboard::BIND_TEAM_ALIENS;
    Release(CHAR_K);
    Press(CHAR_K);
    EXPECT_THAT(Run(), ElementsAre("keyup 77 char:k 600", "setkeydata 77 char:k 500", "say char", "setkeydata"));
}

TEST_F(KeyRouting, NoBindingRunsUnderTheConsoleTheMenuOrWhileDisconnected) {
    const struct {
        ConnectionState state;
        int catchers;
    } cases[] = {
        {ConnectionState::ACTIVE, KEYCATCH_CONSOLE},
        {ConnectionState::ACTIVE, KEYCATCH_UI_KEY},
        {ConnectionState::DISCONNECTED, 0},
    };
    for (const auto& [state, catchers] : cases) {
        cls.state = state;
        cls.keyCatchers = catchers;
        Press(CHAR_K, HW_K);
        Release(HW_K, CHAR_K);
        // The presses queue nothing, but the releases still send their keyup, so that a command
        // begun earlier can end.
        EXPECT_THAT(Run(), ElementsAre("keyup 77 hw:k 600", "keyup 77 char:k 600")) << catchers;
    }
}

TEST_F(KeyRouting, ShortcutsLetGoOfTheHeldKeysFirst) {
    Press(SHIFT);
    Press(ESCAPE);
    EXPECT_EQ(cls.keyCatchers, KEYCATCH_CONSOLE);
    EXPECT_EQ(anykeydown, 0);
    // The time is 0 because these releases come from the shortcut and not from a key event. Their
    // order among themselves is left open.
    EXPECT_THAT(Run(), testing::UnorderedElementsAre("keyup 77 SHIFT 0", "keyup 77 ESCAPE 0"));
    // The check value changes with the release, so key data handed out before no longer matches.
    EXPECT_NE(Keyboard::plusCommand.check, 77);

    Press(COMMAND);
    Press(CHAR_K, HW_K);
    Press(Key::FromCharacter('q'), Key::FromScancode(20));
    const std::vector<std::string> commands = Run();
    ASSERT_FALSE(commands.empty());
    // Only the last command is compared, since the presses before it may queue others. The console
    // is still open here, so the shortcut works under it too.
    EXPECT_EQ(commands.back(), "quit");
}

TEST_F(KeyRouting, TheConsoleKeyTogglesTheConsoleAndReleasesEveryKey) {
    Press(CHAR_K);
    CL_ConsoleKeyEvent();
    EXPECT_EQ(cls.keyCatchers, KEYCATCH_CONSOLE);
    EXPECT_EQ(anykeydown, 0);
    // Set by hand, so that the second event finds an open console and has to close it.
    consoleState.isOpened = true;
    CL_ConsoleKeyEvent();
    EXPECT_EQ(cls.keyCatchers, 0);
}

TEST_F(KeyRouting, CharactersGoToTheInputLineWhileTheConsoleIsOpenOrTheClientDisconnected) {
    const struct {
        ConnectionState state;
        int catchers;
        std::u32string typed;
    } cases[] = {
        {ConnectionState::ACTIVE, KEYCATCH_CONSOLE, U"a\u00e9"},
        {ConnectionState::DISCONNECTED, 0, U"a\u00e9"},
        {ConnectionState::ACTIVE, 0, U""},
    };
    for (const auto& [state, catchers, typed] : cases) {
        cls.state = state;
        cls.keyCatchers = catchers;
        // The field outlives a case, so without this the text of the case before would be counted
        // again.
        g_consoleField.Clear();
        // Of these five only a and é (0xE9) are text. Tab and 127 are control characters, and
        // 0xF700 lies in Unicode's private use area.
        for (int codePoint : {int{'a'}, int{'\t'}, 127, 0xF700, 0xE9})
            CL_CharEvent(codePoint);
        EXPECT_EQ(g_consoleField.Text(), typed) << catchers;
    }
}

TEST_F(KeyRouting, MotionMovesTheViewAndOnlySixJoystickAxesExist) {
    const ScopedValue motion(cl.mouseMotion, decltype(cl.mouseMotion)());
    const ScopedValue axes(cl.joystickAxis, cl.joystickAxis);
    CL_MouseEvent(3, -4);
    CL_MouseEvent(1, 1);
    // Motion adds up in the current slot until it is used: 3 + 1 = 4 and -4 + 1 = -3.
    EXPECT_EQ(cl.mouseMotion[cl.mouseIndex], glm::ivec2(4, -3));

    CL_JoystickEvent(5, 100);
    EXPECT_EQ(cl.joystickAxis[5], 100);
    // Axes run from 0 to 5, so these are the first numbers outside on either side. Both must end
    // in a drop before the array is touched.
    for (int axis : {6, -1})
        EXPECT_EQ(Testing::DropMessage([&] { CL_JoystickEvent(axis, 1); }),
                  "CL_JoystickEvent: bad axis " + std::to_string(axis));
}

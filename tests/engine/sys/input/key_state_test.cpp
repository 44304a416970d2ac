/*
 * Checks what happens between a key going down and its commands running: the choice of the
 * binding, the key and time that its commands see, the count of held keys and the "keyup" lines on
 * release. Bindings and releases don't run at once but wait in the command buffer, so the tests
 * execute it and read the log. The state is global (`keys`, `anykeydown`, `bindTeam` and
 * `plusCommand`), and the fixture swaps in its own values. `plusCommand.check` is the number that
 * "setkeydata" must repeat before it may change the key data.
 */
#include <SDL.h>
#include <gmock/gmock.h>

#include <cstdlib>

#include "common/scope_exit.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/legacy_command.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/key_names.h"
#include "engine/sys/input/key_state.h"
#include "support/core/log_capture.h"
#include "support/core/module_environment.h"

using Keyboard::Key;
using Keyboard::StringToKey;
using testing::ElementsAre;
using Testing::RunCommands;

namespace {

/// Prints the key data that a command sees.
const Cmd::FunctionCmd keyDataCmd("keydata", Cmd::FLAG_BASE, "", [](const Cmd::Args&) {
    Cmd::Print("%s %d", Keyboard::KeyToString(Keyboard::plusCommand.key), Keyboard::plusCommand.time);
});
/// Shows the "keyup" lines, whose command is the client's.
const Cmd::FunctionCmd keyupCmd("keyup", Cmd::FLAG_BASE, "",
                                [](const Cmd::Args& args) { Cmd::Print("keyup %s", args.ConcatArgs(1)); });

/// The keys, their bindings and their data are given back as the test found them.
class KeyState : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Cmd_AddCommand("setkeydata", Key_SetKeyData_f, Cmd::FLAG_GAME);
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so it clears the test's bindings and
        // not those that the members put back.
        Keyboard::ClearBindings();
        Cmd_RemoveCommand("setkeydata");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    static std::string Press(std::string_view name, int time) {
        const Testing::LogCapture log;
        // Runs the binding without marking the key as held; `MarkKeyDown` does that.
        Keyboard::BufferBinding(StringToKey(name), time);
        Cmd::ExecuteCommandBuffer();
        return log.Text();
    }

    const ScopedValue<decltype(keys)> keyStates{keys, decltype(keys)()};
    const ScopedValue<bool> bindingsToSave{bindingsModified, bindingsModified};
    const ScopedValue<int> heldKeys{anykeydown, 0};
    const ScopedValue<int> bindTeam{Keyboard::bindTeam, Keyboard::BIND_TEAM_SPECTATORS};
    // A known check number makes the "keyup" and "setkeydata" lines predictable.
    const ScopedValue<Keyboard::KeyData> keyData{Keyboard::plusCommand, Keyboard::KeyData{.check = 1234}};
};

TEST_F(KeyState, GiveABindingsCommandsTheirKeyAndTime) {
    // Both commands of the binding see the same key and time; a command that no key started sees
    // an invalid key and 0. The unbound "j" runs nothing.
    RunCommands("bind k \"keydata; keydata\"");
    EXPECT_EQ(Press("k", 77), "hw:k 77\nhw:k 77");
    EXPECT_EQ(RunCommands("keydata"), "<INVALID KEY> 0");
    EXPECT_EQ(Press("j", 78), "");
}

TEST_F(KeyState, RunTheTeamsBindingOverTheDefaultOne) {
    RunCommands("bind k keydata; teambind humans k say team");
    const Cmd::FunctionCmd sayCmd("say", Cmd::FLAG_BASE, "",
                                  [](const Cmd::Args& args) { Cmd::Print(args.ConcatArgs(1)); });
    Keyboard::bindTeam = Keyboard::BIND_TEAM_HUMANS;
    EXPECT_EQ(Press("k", 5), "team");
    // The aliens have no binding of their own for the key, so the default one runs.
    Keyboard::bindTeam = Keyboard::BIND_TEAM_ALIENS;
    EXPECT_EQ(Press("k", 6), "hw:k 6");
}

// A binding that a module's command sets runs as the module's when the key is pressed, until the user binds the key
// again.
TEST_F(KeyState, RunABindingInTheEnvironmentOfWhoSetIt) {
    Testing::StandInModuleEnvironment module("Binding");
    const Testing::WhoCmd whoCmd("who");
    // The team binding of the second round wins over the default one left by the first, because
    // the fixture sets the team to the spectators.
    for (const std::string_view bind : {"bind k who", "teambind spectators k who"}) {
        SCOPED_TRACE(bind);
        Cmd::ExecuteCommand(bind, false, &module);
        EXPECT_EQ(Press("k", 1), "[Binding]");
        RunCommands(std::string(bind));
        EXPECT_EQ(Press("k", 2), "[]");
    }
    // `module` is destroyed at the end of this body, before `TearDown`, so the entries go while it
    // still exists.
    keys.clear();
}

TEST_F(KeyState, TakeKeyDataOnlyWithTheCheckNumber) {
    // Numbers are read up to the first character that isn't a digit, so "1234x" passes as 1234. A
    // wrong check number, a missing argument or one too many changes nothing. The third row finds
    // no key although the second set one: the data doesn't outlast a run, but the check number
    // does.
    for (auto [command, data] : {
             std::pair{"setkeydata 1234 ENTER 9; keydata", "ENTER 9"},
             {"setkeydata 1234x ENTER 9x; keydata", "ENTER 9"},
             {"setkeydata 1233 ENTER 9; keydata", "<INVALID KEY> 0"},
             {"setkeydata 1234 ENTER; keydata", "<INVALID KEY> 0"},
             {"setkeydata 1234 ENTER 9 1; keydata", "<INVALID KEY> 0"},
         })
        EXPECT_EQ(RunCommands(command), data) << command;
}

TEST_F(KeyState, ReleaseHeldKeysWithTheCheckNumberOfTheirTime) {
    EXPECT_TRUE(Keyboard::MarkKeyDown(StringToKey("ENTER")));
    // A key that is already down, like an invalid one, returns false and isn't counted again.
    EXPECT_FALSE(Keyboard::MarkKeyDown(StringToKey("ENTER")));
    EXPECT_TRUE(Keyboard::MarkKeyDown(StringToKey("SEMICOLON")));
    EXPECT_FALSE(Keyboard::MarkKeyDown(Key()));
    EXPECT_EQ(anykeydown, 2);

    Keyboard::MarkKeyUp(StringToKey("ENTER"), 42);
    // The second release of a key leaves the count alone but still queues its "keyup" line.
    Keyboard::MarkKeyUp(StringToKey("ENTER"), 43);
    EXPECT_EQ(anykeydown, 1);
    EXPECT_EQ(RunCommands(""), "keyup 1234 ENTER 42\nkeyup 1234 ENTER 43");

    Key_ClearStates();
    EXPECT_EQ(anykeydown, 0);
    EXPECT_FALSE(keys[StringToKey("SEMICOLON")].down);
    // ENTER was up already, so SEMICOLON alone is released, with time 0 and still with the old
    // check number.
    EXPECT_EQ(RunCommands(""), "keyup 1234 hw:SEMICOLON 0");
    // Clearing the states also draws a new check number. With the same seed, the first value of
    // `rand` has to be that number.
    srand(1);
    Key_ClearStates();
    srand(1);
    EXPECT_EQ(Keyboard::plusCommand.check, rand());
}

} // namespace

/*
 * Checks how a comma-separated list of button names becomes pairs of plus and minus commands, and
 * how running those commands changes the button states in kb. The fixture calls CL_ClearInput
 * before a test and registers an empty list after it, which takes the test's commands away again.
 * Tests run a command either bare or through RunWithKey, which supplies the key and time of a
 * binding, and then look at kb, the command registry or the log.
 */
#include "engine/client/buttons.h"

#include <gmock/gmock.h>

#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/sys/input/key_state.h"
#include "support/core/log_capture.h"

namespace {

struct Buttons : testing::Test {
    Buttons() { CL_ClearInput(); }
    ~Buttons() override { CL_RegisterButtonCommands(""); }

    static bool Exists(std::string_view name) { return Cmd::FindCommand(name) != nullptr; }

    /// As a key's binding runs it.
    static void RunWithKey(std::string_view command, Keyboard::Key key, int time) {
        Keyboard::plusCommand = {key, time, 0};
        Cmd::ExecuteCommand(command);
        Keyboard::plusCommand = {};
    }

    Testing::LogCapture log;
};

buttonState_t& Bit(int bit) {
    return kb[BUILTIN_BUTTONS + bit];
}

} // namespace

TEST_F(Buttons, GivesEachNameItsBitAndLeavesEmptyNamesOut) {
    // The empty name gets no commands but still uses up bit 1, so "Use" lands on bit 2. Names
    // match in either case.
    CL_RegisterButtonCommands("attack,,Use");
    for (const char* name : {"+attack", "-attack", "+use", "-use"})
        EXPECT_TRUE(Exists(name)) << name;

    Cmd::ExecuteCommand("+USE");
    EXPECT_TRUE(Bit(2).active);
    EXPECT_FALSE(Bit(1).active);
    Cmd::ExecuteCommand("-use");
    EXPECT_FALSE(Bit(2).active);
    EXPECT_TRUE(Bit(2).wasPressed);

    CL_RegisterButtonCommands("use");
    EXPECT_FALSE(Exists("+attack"));
    EXPECT_TRUE(Exists("+use"));
    EXPECT_FALSE(log.Contains("Warn"));
}

TEST_F(Buttons, WarnsOfNamesBeyondSixteen) {
    std::string sixteen;
    for (int i = 0; i < CGAME_BUTTONS; ++i)
        sixteen += Str::Format("b%d,", i);
    // The sixteen names end in a comma, so even the second list has a seventeenth, empty field. It
    // is warned of too, with nothing between the quotes.
    for (const auto& [list, rest] : {std::pair{sixteen + "b16,b17", "b16,b17"}, {sixteen, ""}}) {
        log.Clear();
        CL_RegisterButtonCommands(list);
        EXPECT_TRUE(Exists("+b15"));
        EXPECT_FALSE(Exists("+b16"));
        EXPECT_TRUE(log.Contains(Str::Format("cgame: some button commands left unregistered (\"%s\")", rest)))
            << log.Text();
    }
}

TEST_F(Buttons, LeavesCommandsThatItDidNotRegister) {
    const Cmd::FunctionCmd engineOwn("+taken", Cmd::FLAG_SYSTEM, "", [](const Cmd::Args&) {});
    CL_RegisterButtonCommands("taken");
    EXPECT_TRUE(Exists("-taken"));
    CL_RegisterButtonCommands("");
    // Compares addresses, because finding the name alone would not show whose command it is.
    EXPECT_EQ(Cmd::FindCommand("+taken"), &engineOwn);
    EXPECT_FALSE(Exists("-taken"));
}

TEST_F(Buttons, AreHeldByTwoKeysAtOnce) {
    CL_RegisterButtonCommands("attack");
    const auto a = Keyboard::Key::FromCharacter('a'), b = Keyboard::Key::FromCharacter('b');
    RunWithKey("+attack", a, 100);
    RunWithKey("+attack", b, 150);
    // Both places in down are taken, so the third key is not recorded.
    RunWithKey("+attack", Keyboard::Key::FromCharacter('c'), 160);
    EXPECT_THAT(Bit(0).down, testing::ElementsAre(a, b));
    RunWithKey("-attack", a, 200);
    EXPECT_TRUE(Bit(0).active);
    RunWithKey("-attack", b, 250);
    EXPECT_FALSE(Bit(0).active);
    // Counts from the first press to the last release, 250 - 100; the release of a at 200 does not
    // end it.
    EXPECT_EQ(Bit(0).msec, 150);

    RunWithKey("+attack", a, 300);
    CL_ClearCmdButtons();
    EXPECT_FALSE(Bit(0).active || Bit(0).wasPressed);
    // The key stays recorded although the button's flags are cleared.
    EXPECT_EQ(Bit(0).down[0], a);
}

TEST_F(Buttons, HaveTheReleaseOfTheirKeyRunTheMinusCommand) {
    const auto key = Keyboard::Key::FromKeynum(K_MOUSE1);
    const Cmd::FunctionCmd plus("+zoom", Cmd::FLAG_SYSTEM, "", [](const Cmd::Args&) { CL_PrepareKeyUp(); });
    const Cmd::FunctionCmd other("zoom", Cmd::FLAG_SYSTEM, "", [](const Cmd::Args&) { CL_PrepareKeyUp(); });
    RunWithKey("+zoom", key, 10);
    RunWithKey("zoom", key, 10);
    // Without a key there is no release to wait for, and "zoom" has no plus to turn into a minus,
    // so one entry is left from three runs.
    Cmd::ExecuteCommand("+zoom");
    EXPECT_EQ(keyup, (std::map<Keyboard::Key, std::vector<std::string>>{{key, {"-zoom"}}}));
}

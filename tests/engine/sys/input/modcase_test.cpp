/*
 * Checks the "modcase" command, which picks one of several commands by the modifier keys held. A
 * test sets the held keys through `Hold`, runs a command line and compares the output, which tells
 * which choice ran. Arguments come in pairs of a modifier list and a command, and a last one
 * without a partner is the default.
 */
#include <gmock/gmock.h>

#include "engine/core/command.h"
#include "engine/sys/input/bindings.h"
#include "support/core/log_capture.h"

using Keyboard::Key;
using Testing::RunCommands;

namespace {

// Replaces the held keys of an earlier call and leaves bindings alone. It writes the `down` flags
// directly, so no key events or "keyup" lines arise.
void Hold(const std::vector<keyNum_t>& held) {
    for (auto& [key, entry] : keys)
        entry.down = false;
    for (keyNum_t number : held)
        keys[Key::FromKeynum(number)].down = true;
}

/// Prints its arguments as they are, so that the output shows which command ran.
const Cmd::FunctionCmd sayCmd("say", Cmd::FLAG_BASE, "", [](const Cmd::Args& args) { Cmd::Print(args.ConcatArgs(1)); });

constexpr const char* SHIFT_AND_CTRL = "modcase shift \"say S\" shift,ctrl \"say SC\" \"say none\"";

// With both keys held both lists match, and the longer one wins although it comes second. Ctrl
// alone satisfies neither, so the default runs.
TEST(Modcase, RunsTheMostSpecificListThatMatches) {
    for (auto [held, output] : {
             std::pair{std::vector<keyNum_t>{K_SHIFT, K_CTRL}, "SC"},
             {{K_SHIFT}, "S"},
             {{K_CTRL}, "none"},
             {{}, "none"},
         }) {
        Hold(held);
        EXPECT_EQ(RunCommands(SHIFT_AND_CTRL), output);
    }
}

TEST(Modcase, ReadsListsOfAnyFormAndLength) {
    // "!" asks for a key that is up; commas or spaces separate names in any case. "command,cmd"
    // names one key twice and doesn't count as more specific, so the first of the equal lists
    // wins. An empty command still counts as a match and keeps the default from running.
    for (auto [held, command, output] : {
             std::tuple{std::vector<keyNum_t>{}, "modcase !shift \"say up\" \"say down\"", "up"},
             {{K_SHIFT}, "modcase !shift \"say up\" \"say down\"", "down"},
             {{K_SHIFT}, "modcase !shift \"say up\"", ""},
             {{K_MENU, K_ALT}, "modcase \"  alt , MENU\" \"say two\" compose \"say one\"", "two"},
             {{K_COMPOSE}, "modcase \"alt menu\" \"say two\" \"!shift compose\" \"say one\"", "one"},
             {{K_COMMAND}, "modcase cmd \"say cmd\" \"command,cmd\" \"say both\"", "cmd"},
             {{K_MODE}, "modcase mode \"/say slash\"", "slash"},
             {{K_MODE}, "modcase mode \"\" \"say default\"", ""},
             {{}, "modcase shift a shift b ctrl c shift d ctrl e shift f ctrl g shift h ctrl i \"say last\"", "last"},
         }) {
        Hold(held);
        EXPECT_EQ(RunCommands(command), output) << command;
    }
}

// The two-key list comes after 300 matching pairs and still wins, so neither the number of pairs
// nor an early match ends the search.
TEST(Modcase, TakesAnyNumberOfPairs) {
    std::string command = "modcase";
    for (int i = 0; i < 300; i++)
        command += " ctrl \"say ctrl\"";
    Hold({K_SHIFT, K_CTRL});
    EXPECT_EQ(RunCommands(command + " shift,ctrl \"say both\""), "both");
}

TEST(Modcase, DoesNothingAtAllForAWrongList) {
    // With shift held, the first list of the third row matches, yet the wrong list after it stops
    // the whole command. A blank list does the same without a message, and not even the default
    // runs.
    Hold({K_SHIFT});
    for (auto [command, output] : {
             std::pair{"modcase shift,!shift \"say S\" \"say none\"", "can't have shift both pressed and not pressed"},
             {"modcase \" shiftx\" \"say S\" \"say none\"", "unknown modifier key name in \"shiftx\""},
             {"modcase shift \"say S\" \"shift,,ctrl\" \"say SC\" \"say none\"",
              "unknown modifier key name in \"shift,,ctrl\""},
             {"modcase \" \" \"say S\" \"say none\"", ""},
             {"modcase !! \"say S\"", "unknown modifier key name in \"!!\""},
             {"modcase shift", "usage: modcase <modifiers> <command> [<modifiers> <command>] … [<command>]"},
         })
        EXPECT_EQ(RunCommands(command), output) << command;
}

TEST(Modcase, RunsItsChoiceBeforeWhatWaits) {
    Hold({K_SHIFT});
    // The chosen command goes ahead of the rest of the line, not to the end of the buffer, which
    // would print "after" first.
    EXPECT_EQ(RunCommands("modcase shift \"say first\"; say after"), "first\nafter");
}

} // namespace

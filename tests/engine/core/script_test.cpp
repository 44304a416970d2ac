/*
 * Checks the console's scripting commands: aliases, conditions, arithmetic, toggles, random
 * numbers and delayed commands. Most tests are tables whose rows run in order and share console
 * state, so a row often relies on what earlier ones left behind. Delays are tested without
 * waiting: Frame pretends that the next frame begins later and returns what it prints. Aliases,
 * variables and delays outlive a test, which is why several begin or end by clearing them.
 */
#include <gmock/gmock.h>

#include <set>

#include "common/scope_exit.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/delay.h"
#include "support/core/log_capture.h"

namespace {

using namespace Testing;
using testing::StartsWith;

using Rows = std::initializer_list<std::pair<const char*, const char*>>;

/// Runs the rows in order. Each is a command and all that it prints.
void ExpectOutput(Rows rows) {
    for (const auto& [command, output] : rows)
        EXPECT_EQ(RunCommands(command), output) << command;
}

/// Runs the rows in order. Each is a silent command and the value that it leaves in "x".
void ExpectValue(Rows rows) {
    for (const auto& [command, value] : rows) {
        EXPECT_EQ(RunCommands(command), "") << command;
        EXPECT_EQ(Cvar::GetValue("x"), value) << command;
    }
}

/// What the next frame prints if it begins this far in the future.
std::string Frame(int64_t secondsAhead = 0) {
    Cmd::RunDelayedCommands(Sys::Nanoseconds() + secondsAhead * 1'000'000'000);
    return RunCommands("");
}

TEST(Alias, IsDefinedRunListedAndRemoved) {
    // Names ignore case and keep the spelling they were first given, so the list shows FOO.
    // Arguments are appended to the end of the alias, so "barfoo 2" passes the 2 to its second foo
    // alone, and they are not split or expanded again. A plus sign may begin a name but not stand
    // inside it. The escaped $x$ is expanded when +late runs, after x is set.
    ExpectOutput({
        {"alias", "usage: alias <name> — view an alias\nusage: alias <name> <exec> — create an alias"},
        {"alias foo", "Alias foo does not exist"},
        {"alias FOO echo 1; alias foo echo hi; alias Foo", "Foo ⇒ echo hi"},
        {R"(foo "a; b" \$x\$)", "hi a; b $x$ "},
        {R"(alias barfoo "foo; foo"; barfoo 2; echo end)", "hi \nhi 2 \nend "},
        {"listAliases oO", "  barfoo ⇒ foo; foo\n  FOO    ⇒ echo hi\n2 aliases"},
        {"alias echo x", "Can't override a builtin function with an alias"},
        {"alias sv_cheats x", "Can't override a builtin function with an alias"},
        {R"(alias a+b x; alias "" x)", "Invalid alias name 'a+b'\nInvalid alias name ''"},
        {"unalias foo; unalias foo; unalias echo; foo; echo", "Unknown command 'foo'\n"},
        {"clearAliases; barfoo; listAliases", "Unknown command 'barfoo'\n0 aliases"},
        {R"(alias +late echo \$x\$; set x 5; +late)", "5 "},
    });
}

TEST(Script, IfComparesAndBranches) {
    // The symbols compare numbers, so +1 equals 01, while the words compare text and heed case. An
    // empty text is part of every text.
    const std::pair<const char*, bool> cases[] = {
        {"2 < 10", true},    {"2 < 2", false},    {"2 <= 2", true},      {"3 ≤ 2", false},    {"-1 > -2", true},
        {"2 >= 3", false},   {"3 ≥ 3", true},     {"+1 = 01", true},     {"1 == 2", false},   {"1 != 2", true},
        {"1 ≠ 1", false},    {"1 eq 01", false},  {"a ne A", true},      {"bc in abc", true}, {"abc in bc", false},
        {"d !in abc", true}, {"\"\" in a", true}, {"\"\" !in a", false},
    };
    // A branch that begins with a slash or backslash is a command, and one without is the name of
    // a variable whose value is run.
    RunCommands("set else echo no");
    for (const auto& [condition, holds] : cases)
        EXPECT_EQ(RunCommands(Str::Format("if %s \"/echo yes\" else", condition)), holds ? "yes " : "no ") << condition;

    ExpectOutput({{"if 2 < 1 else", ""}, {R"(if 1 < 2 "\\echo yes")", "yes "}, {"vstr else; vstr unset", "no "}});
    EXPECT_THAT(RunCommands("if 1 <> 2 else"), StartsWith("invalid relation operator"));
}

TEST(Script, MathAndConcatCompute) {
    // Text that is no number counts as 0 in the variable itself, so "none" becomes 1. Results have
    // six significant digits, which turns 1234567 into 1.23457e+06. An unset variable adds nothing
    // to concat.
    ExpectValue({
        {"set x none; math x ++", "1"},
        {"math x = 2 × 3", "6"},
        {"math x --", "5"},
        {"math x - 1.5", "3.5"},
        {"math x ÷ 2", "1.75"},
        {"math x ? 1234566 + 1z", "1.23457e+06"},
        {"set y ab; concat x y unset y", "abab"},
    });
    // NaN as a divisor is treated like 0, and 1e39 is beyond the range of a float. The last row
    // shows that none of the failures touched x.
    ExpectOutput({
        {"math x / 0", "Error: Cannot divide by 0!"},
        {"math x / nan", "Error: Cannot divide by 0!"},
        {"math x = a + 1", "Invalid number format: a"},
        {"math x * 1e39", "Invalid number format: 1e39"},
        {"echo $x$", "abab "},
    });
}

TEST(Script, ToggleAndCycleWrapAround) {
    // A value missing from the list starts at its first entry. Cycling runs over both bounds, so
    // from 3 two steps in 0 to 3 go by way of 0 to 1, and five steps from 1 end at 2. Bounds given
    // high to low count downwards. The range of all ints has 2^32 values, more than an int can
    // count.
    ExpectValue({
        {"set x on; toggle x", "0"},
        {"toggle + x", "1"},
        {"set x maybe; toggle x", "1"},
        {"toggle - x a b c", "a"},
        {"toggle x a b c", "b"},
        {"toggle - x a b c; toggle - x a b c", "c"},
        {"toggle x a b c", "a"},
        {"set x 2; cycle x 0 3", "3"},
        {"cycle x 0 3 2", "1"},
        {"cycle x 0 3 5", "2"},
        {"cycle x 5 1", "1"},
        {"cycle x 5 1 junk", "5"},
        {"set x 2147483647; cycle x -2147483648 2147483647", "-2147483648"},
        {"cycle x 0 1 -5", "-2147483648"},
    });
}

TEST(Script, RandomStaysBelowItsMaximum) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; i++)
        seen.insert(RunCommands("random x -1 1; echo $x$"));
    // The maximum is excluded, so -1 to 1 yields two values. A hundred draws make it all but
    // certain that both turn up.
    EXPECT_THAT(seen, testing::ElementsAre("-1 ", "0 "));
    EXPECT_EQ(RunCommands("random x -2147483648 2147483647; if $x$ < 2147483647 /echo"), "");
}

TEST(Script, WrongArgumentsPrintTheUsageAndChangeNothing) {
    RunCommands("set x 1");
    // The rows cover missing, surplus and malformed arguments, an empty random range and an unset
    // variable for cycle.
    for (const char* command :
         {"vstr",       "vstr x x",      "random x 5 5",    "random x 0 2 3",  "random x 0 2z", "concat x", "math",
          "math x % 2", "math x +",      "math x = 1 +",    "if a < 1 x",      "if 1 < 2",      "toggle",   "toggle -",
          "cycle x 0",  "cycle x 0 abc", "cycle unset 0 1", "cycle x 0 3 1 1", "unalias",       "delay 5",  "undelay",
          "seta",       "reset"}) {
        EXPECT_THAT(RunCommands(command), StartsWith("usage: ")) << command;
        EXPECT_EQ(Cvar::GetValue("x"), "1") << command;
    }
}

TEST(Delay, CountsFramesAndCanRepeatItself) {
    RunCommands(R"(alias tick "echo tick; delay 1f tick"; delay 2f tick)");
    // The alias delays itself again each time it runs, so it would go on printing into later
    // tests.
    const ScopeExit giveBack([] { RunCommands("undelayAll; unalias tick"); });
    // A delay of n frames lets n frames pass and runs in the one after: 2f fires in the third
    // frame, and the 1f set there fires in the fifth.
    for (const char* output : {"", "", "tick ", "", "tick "})
        EXPECT_EQ(Frame(), output);
}

TEST(Delay, WaitsInEachUnit) {
    // The delays are entered from the longest to the shortest, so the output order must come from
    // their times. 2147483647 hours is more nanoseconds than 64 bits hold, and must not wrap round
    // to an early time.
    RunCommands("undelayAll; delay 2147483647h echo never; delay 600h echo 5; delay 1h echo 4; delay 50m echo 3");
    RunCommands(R"(delay 2400s echo 2; delay 1800000ms echo 1; delay 1200000 echo "a; b")");
    // A number without a unit is in milliseconds, so 1200000 is 20 minutes, and 600 hours are
    // 36000 minutes.
    const std::pair<int, const char*> dueAtMinute[] = {{20, "a; b "}, {30, "1 "}, {40, "2 "},
                                                       {50, "3 "},    {60, "4 "}, {36'000, "5 "}};
    for (const auto& [minute, output] : dueAtMinute) {
        // Five minutes early nothing may run, neither the next command nor again the one before
        // it.
        EXPECT_EQ(Frame((minute - 5) * 60), "");
        EXPECT_EQ(Frame(minute * 60), output);
    }
}

TEST(Delay, RefusesMalformedDelays) {
    const char* positive = "delay: the delay must be a positive integer";
    const char* unit =
        "delay: optional unit suffixes are ms (millisecond), s (second), m (minute), h (hour), f (frame)";
    ExpectOutput({
        {"undelayAll; delay 0 echo", positive},
        {"delay 1.5s echo", positive},
        {"delay 99999999999 echo", positive},
        {"delay 5x echo", unit},
        {"delay 5sm echo", unit},
        {"delay s1 echo", "delay: missing delay"},
    });
    // None of the refused delays may have been scheduled.
    EXPECT_EQ(Frame(60), "");
}

TEST(Delay, IsCancelledByPartsOfItsNameAndCommand) {
    RunCommands("undelayAll; delay tick 1 echo a; delay ticker 1 echo b; delay tock 1 echo c; delay 1 echo d");
    // Both parts must match, ignoring case: "TI" fits tick and ticker, but "ECHO b" just ticker. A
    // single argument is held against the name, so "oc" removes tock while "d" leaves the unnamed
    // "echo d" alone.
    RunCommands("undelay TI ECHO b; undelay oc; undelay d");
    EXPECT_EQ(Frame(1), "a \nd ");

    RunCommands("delay 1 echo a; undelayAll");
    EXPECT_EQ(Frame(1), "");
}

} // namespace

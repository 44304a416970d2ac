/*
 * Implements the console's small scripting language, in which cvars are the variables. A command
 * reads its operands as text, works out a result and either writes it to a cvar or queues a
 * command text to run after the current one. Cvars are read and written on behalf of whoever the
 * running command speaks for, so a script gains no rights by going through these commands. Wrong
 * arguments print a usage line and change nothing.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "common/saturate.h"
#include "common/text.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar.h"
#include "engine/core/cvar_record.h"
#include "engine/core/cvar_registry.h"

namespace Cmd {
namespace {

/// The cvars that these commands read and change, they read and change for whom the running command speaks.
Trust::Maker Speaker() {
    // Needs a running command, since storedEnvironment is used without a check.
    return storedEnvironment->Speaker();
}

/// Runs the value of a cvar after the current command, as whoever set it: a stranger's value as the stranger's. A
/// stranger runs every value as its own.
void RunValue(std::string_view name) {
    const std::string value = Cvar::GetValue(name, Speaker());
    Environment* setter = SpeakersEnvironment(Cvar::ValueSetter(name));
    // If the engine's own user runs a value that a stranger set, it goes to the stranger's
    // environment. With no environment for the setter, or with a stranger as the speaker, it stays
    // in the current one.
    if (setter && !Trust::IsStranger(storedEnvironment->Speaker()))
        setter->ExecuteAfter(value, true);
    else
        ExecuteAfter(value, true);
}

void Vstr(const Args& args) {
    if (args.Argc() != 2)
        return PrintUsage(args, "<variablename>", "executes a variable command");
    RunValue(args.Argv(1));
}

void Echo(const Args& args) {
    Print(args.Argc() > 1 ? args.ConcatArgs(1) + ' ' : "");
}

void Random(const Args& args) {
    // Parsed before the count is checked, so a missing argument has to fail to parse like any
    // other non-number.
    const std::optional<int> min = Str::ParseInt(args.Argv(2));
    const std::optional<int> max = Str::ParseInt(args.Argv(3));
    if (args.Argc() != 4 || !min || !max || *min >= *max) {
        return PrintUsage(args, "<variableToSet> <minNumber> <maxNumber>",
                          "sets a variable to a random integer between minNumber and maxNumber");
    }

    // Needs 64 bits: from -2000000000 to 2000000000 the range is 4000000000, too much for an int.
    const int64_t range = int64_t{*max} - *min;
    int64_t draw = std::rand();
    // One call of rand() cannot reach every value of a range this wide, so a second one fills in
    // the low part.
    if (range > RAND_MAX)
        draw = draw * RAND_MAX + std::rand();
    // The maximum itself is never drawn. For 1 and 4 the range is 3, so a draw of 7 gives 1 + 7 %
    // 3 = 2, and the results are 1 to 3.
    Cvar::SetValue(args.Argv(1), std::to_string(*min + draw % range), Speaker());
}

void Concat(const Args& args) {
    if (args.Argc() < 3) {
        return PrintUsage(args, "<variableToSet> <variable1> … <variableN>",
                          "concatenates variable1 to variableN and sets the result to variableToSet");
    }

    // The target is written only after all sources are read, so it may be one of them: with a = x
    // and b = y, "concat a a b" sets a to xy.
    std::string joined;
    for (int i = 2; i < args.Argc(); i++)
        joined += Cvar::GetValue(args.Argv(i), Speaker());
    Cvar::SetValue(args.Argv(1), joined, Speaker());
}

void PrintMathSyntax(const Args& args) {
    PrintUsage(args, "<variableToSet> = <number> <operator> <number>");
    PrintUsage(args, "<variableToSet> <operator> <number>");
    PrintUsage(args, "<variableToSet> (++|--)");
    Print("valid operators: + - × * ÷ /");
}

std::optional<float> ParseFloat(const std::string& text) {
    const std::optional<float> number = Cvar::ReadLeadingFloat(text);
    if (!number)
        Print("Invalid number format: %s", text);
    return number;
}

/// Prints the reason when there is no result.
std::optional<float> Calculate(const Args& args, float a, std::string_view op, float b) {
    if (op == "+")
        return a + b;
    if (op == "-")
        return a - b;
    if (op == "*" || op == "×")
        return a * b;

    // Only division is left after this test. The divisor is compared from both sides, so NaN is
    // turned away along with zero.
    if (op != "/" && op != "÷")
        PrintMathSyntax(args);
    else if (b < 0 || b > 0)
        return a / b;
    else
        Print("Error: Cannot divide by 0!");
    return std::nullopt;
}

void Math(const Args& args) {
    // Text that does not begin with a number counts as 0, so "++" makes it 1.
    const float current = Str::Atof(Cvar::GetValue(args.Argv(1), Speaker()));

    std::optional<float> result;
    // The count includes the command's name: "math x = 2 * 3" has 6 arguments, "math x + 3" has 4
    // and "math x ++" has 3.
    if (args.Argc() == 6) {
        const std::optional<float> a = ParseFloat(args.Argv(3));
        const std::optional<float> b = ParseFloat(args.Argv(5));
        if (a && b)
            result = Calculate(args, *a, args.Argv(4), *b);
    } else if (args.Argc() == 4) {
        if (const std::optional<float> operand = ParseFloat(args.Argv(3)))
            result = Calculate(args, current, args.Argv(2), *operand);
    } else if (args.Argc() == 3 && args.Argv(2) == "++") {
        result = current + 1;
    } else if (args.Argc() == 3 && args.Argv(2) == "--") {
        result = current - 1;
    } else {
        PrintMathSyntax(args);
    }

    // %g keeps six significant digits, so 1234567 is stored as 1.23457e+06. Without a result the
    // cvar stays as it was, and the reason has been printed.
    if (result)
        Cvar::SetValue(args.Argv(1), Str::Format("%g", *result), Speaker());
}

/// Nothing if the relation is unknown, which it reports, or needs integers and has none.
std::optional<bool> Compare(std::string_view left, std::string_view relation, std::string_view right) {
    // The relations on text come before the parsing, because their operands need not be numbers.
    // Comparing with `relation == "eq"` flips the answer for "ne": for a and b, false == false
    // holds.
    if (relation == "eq" || relation == "ne")
        return (left == right) == (relation == "eq");
    // Looks for the left text inside the right one: "ell in hello" holds.
    if (relation == "in" || relation == "!in")
        return (right.find(left) != right.npos) == (relation == "in");

    const std::optional<int> a = Str::ParseInt(left);
    const std::optional<int> b = Str::ParseInt(right);
    if (!a || !b)
        return std::nullopt;

    // Works out every relation first and then picks one by name, so a new operator needs only a
    // row here, and a mention in the message below.
    const std::pair<std::string_view, bool> outcomes[] = {
        {"=", *a == *b},  {"==", *a == *b}, {"!=", *a != *b}, {"≠", *a != *b},  {"<", *a < *b},
        {"<=", *a <= *b}, {"≤", *a <= *b},  {">", *a > *b},   {">=", *a >= *b}, {"≥", *a >= *b},
    };
    for (const auto& [name, holds] : outcomes) {
        if (name == relation)
            return holds;
    }
    Print("invalid relation operator in if command. valid relation operators are = != ≠ < > ≥ >= ≤ <= eq ne in !in");
    return std::nullopt;
}

void If(const Args& args) {
    // Stays empty for a wrong number of arguments too, so that both kinds of failure end in the
    // usage text.
    std::optional<bool> holds;
    if (args.Argc() == 5 || args.Argc() == 6)
        holds = Compare(args.Argv(1), args.Argv(2), args.Argv(3));
    if (!holds) {
        PrintUsage(args, "if <number|string> <relation> <number|string> <cmdthen> (<cmdelse>)",
                   "compares two numbers or two strings and executes <cmdthen> if true, <cmdelse> if false\n");
        return Print("-- commands are cvar names unless prefixed with / or \\");
    }

    // Without an else branch, index 5 is past the end. That must read as empty, and then nothing
    // runs.
    const std::string& branch = args.Argv(*holds ? 4 : 5);
    // "/echo hi" runs "echo hi" as the current speaker; a bare word names a cvar, whose value runs
    // under the rules of RunValue.
    if (branch.starts_with('/') || branch.starts_with('\\'))
        ExecuteAfter(branch.substr(1), true);
    else if (!branch.empty())
        RunValue(branch);
}

void Toggle(const Args& args) {
    const bool backward = args.Argv(1) == "-";
    // The sign is optional and moves everything after it: in "toggle - x a b" the name is at 2 and
    // the values start at 3.
    const int nameIndex = backward || args.Argv(1) == "+" ? 2 : 1;
    if (nameIndex >= args.Argc())
        return PrintUsage(args, "[+|-] <variable> [<value>…]");

    const std::string& name = args.Argv(nameIndex);
    const std::string current = Cvar::GetValue(name, Speaker());
    std::vector<std::string> values(args.begin() + nameIndex + 1, args.end());
    // Without a list the cvar flips between 0 and 1, whatever the sign. Text that is no boolean
    // counts as false and becomes 1.
    if (values.empty())
        return Cvar::SetValue(name, Cvar::ValueType<bool>::Parse(current).value_or(false) ? "0" : "1", Speaker());

    const auto position = static_cast<size_t>(std::find(values.begin(), values.end(), current) - values.begin());
    // Going on by size - 1 and wrapping is one step back, without an unsigned index falling below
    // zero.
    const size_t step = backward ? values.size() - 1 : 1;
    // With values a b c, c is followed by a, and backward a by c. A current value that is not
    // listed gives the first one in both directions. A value listed twice counts at its first
    // place.
    Cvar::SetValue(name, values[position == values.size() ? 0 : (position + step) % values.size()], Speaker());
}

void Cycle(const Args& args) {
    const std::optional<int> current = Str::ParseInt(Cvar::GetValue(args.Argv(1), Speaker()));
    const std::optional<int> start = Str::ParseInt(args.Argv(2));
    const std::optional<int> end = Str::ParseInt(args.Argv(3));
    if (args.Argc() > 5 || !current || !start || !end)
        return PrintUsage(args, "<variable> <start> <end> [<step>]");

    // The sign lets one set of formulas serve both ways: from 3 to 1 the direction is -1 and the
    // distance 2.
    const int64_t direction = *end >= *start ? 1 : -1;
    const int64_t distance = direction * (int64_t{*end} - *start);
    int64_t step = Str::ParseInt(args.Argv(4)).value_or(1);
    // A step longer than the whole range could not be wrapped by the single subtraction below.
    if (distance < step)
        step = 1;

    int64_t next = *current + direction * step;
    // Wraps past the end by the number of values in the range. From 1 to 5 with step 2, a current
    // 4 gives 6, which becomes 6 - 5 = 1. From 3 down to 1, a current 1 gives 0, which becomes 3.
    if (direction * (next - *end) > 0)
        next -= direction * (distance + 1);
    Cvar::SetValue(args.Argv(1), std::to_string(SaturateCast<int>(next)), Speaker());
}

/// Completes cvar names for the arguments from `first` to `last`.
FunctionCmd::CompleteFunction CvarArguments(int first, int last) {
    // Captures both bounds by value, because the function is called long after CvarArguments has
    // returned.
    return [first, last](int argNum, const Args&, std::string_view prefix) {
        return argNum >= first && argNum <= last ? Cvar::Complete(prefix) : CompletionResult{};
    };
}

// The completion ranges must match the indices at which the functions above read cvar names.
// "toggle" covers 1 and 2 because a sign may come first, "if" covers its two branches, and
// "concat" has no upper end.
const FunctionCmd commands[] = {
    {"vstr", FLAG_BASE | FLAG_GAME, "executes a variable command", Vstr, CvarArguments(1, 1)},
    {"echo", FLAG_BASE | FLAG_GAME, "prints to the console", Echo},
    {"random", FLAG_BASE | FLAG_GAME, "sets a variable to a random integer", Random, CvarArguments(1, 1)},
    {"concat", FLAG_BASE | FLAG_GAME, "concatenates variables", Concat, CvarArguments(1, INT_MAX)},
    {"math", FLAG_BASE | FLAG_GAME, "does math and sets the result to a variable", Math, CvarArguments(1, 1)},
    {"if", FLAG_BASE | FLAG_GAME, "conditionally executes commands", If, CvarArguments(4, 5)},
    {"toggle", FLAG_BASE | FLAG_GAME, "toggles a cvar between different values", Toggle, CvarArguments(1, 2)},
    {"cycle", FLAG_BASE | FLAG_GAME, "cycles a cvar through numbers", Cycle, CvarArguments(1, 1)},
};

} // namespace
} // namespace Cmd

// Cutting and splitting command text, both quoting rules, and cvar expansion.

#include "common/command_args.h"
#include "common/text.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "fuzz/harness/fuzz.h"

namespace {

using Words = std::vector<std::string>;

/// The arguments that a line gives on its way through the command buffer, where it must stay one command.
Words RoundTrip(const std::string& line) {
    std::string_view rest = line;
    Fuzz::Check(Cmd::SplitCommand(rest) == line);
    return Cmd::Args(Cmd::SubstituteCvars(line)).ArgVector();
}

void CheckQuoting(std::string_view command) {
    const Cmd::Args args(command);
    Words firstLines;
    for (std::string_view argument : args)
        firstLines.emplace_back(Str::TakeUntil(argument, '\n'));
    Fuzz::Check(RoundTrip(args.EscapedArgs(0)) == firstLines);

    constexpr size_t ALWAYS_FITS = 4094;
    const Cmd::Args unquoted(Cmd_QuoteString(command));
    Fuzz::Check(unquoted.Argc() == 1 && command.starts_with(unquoted.Argv(0)));
    Fuzz::Check(command.size() > ALWAYS_FITS || unquoted.Argv(0) == command);
    Fuzz::Check(Cmd_DequoteString(command).size() <= command.size());
}

/// Whatever a cvar holds, it arrives whole inside quotes, and never swallows what follows it.
void CheckExpansion(std::string_view value) {
    Cvar::SetValue("v", value);
    Fuzz::Check(RoundTrip("\"$v$\" end") == Words{std::string(value), "end"});
    Fuzz::Check(RoundTrip("$v$ end").back() == "end");
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    std::string_view text = AsText(input);
    CheckExpansion(Str::TakeUntil(text, '\n'));
    while (!text.empty()) {
        const std::string_view command = Cmd::SplitCommand(text);
        CheckQuoting(command);
        Cmd::SubstituteCvars(command);
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    return {
        ToBytes("a \"b\"; //\\\nset x " + Cmd::Escape("say \"$v$\"; /* c */") + "; echo $v$ \"$v$\" // d\n"),
        ToBytes("\nprint " + Cmd_QuoteString("grv://host\n\\") + " /* ; */ a\\\nb $$ $v"),
    };
}

#include <algorithm>

#include "common/scope_exit.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/command_log.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/trust.h"

namespace Cmd {
namespace {

void (*unhandledCommandHook)(const Args&) = ReportUnknownCommand;

/// The length of the "$name$" that `text` begins with, or 0.
size_t ReferenceLength(std::string_view text) {
    if (!text.starts_with('$'))
        return 0;
    const auto nameEnd = std::find_if_not(text.begin() + 1, text.end(), IsNameByte);
    return nameEnd != text.end() && *nameEnd == '$' ? static_cast<size_t>(nameEnd - text.begin()) + 1 : 0;
}

/// The length of the comment, escape or single byte that `text` begins with. It may pass the end.
size_t LiteralLength(std::string_view text, bool quoted) {
    if (!quoted && text.starts_with("/*"))
        return std::min(text.find("*/", 2), text.size()) + 2;
    return text.starts_with('\\') ? 2 : 1;
}

/// A stranger runs only what acts within its game, whatever route the command came by.
void RefuseToRun(std::string_view name) {
    constexpr std::string_view FORMAT = "%s VM may not run %s";
    LogWarning(FORMAT, Str::Format(FORMAT, Trust::Name(storedEnvironment->Speaker()), name));
}

void AppendEscaped(std::string& out, std::string_view value, bool quoted) {
    const std::string_view special = quoted ? "\"$\\" : "\"$\\/;";
    for (const char c : value) {
        if (special.find(c) != special.npos)
            out += '\\';
        out += c;
    }
}

} // namespace

constinit Args currentArgs;

std::string SubstituteCvars(std::string_view text) {
    std::string expanded;
    bool quoted = false;
    while (!text.empty()) {
        if (const size_t length = ReferenceLength(text)) {
            AppendEscaped(expanded, Cvar::GetValue(text.substr(1, length - 2), storedEnvironment->Speaker()), quoted);
            text.remove_prefix(length);
            continue;
        }

        const std::string_view literal = text.substr(0, LiteralLength(text, quoted));
        quoted ^= literal == "\"";
        expanded += literal;
        text.remove_prefix(literal.size());
    }
    return expanded;
}

void SetUnhandledCommandHook(void (*hook)(const Args& args)) {
    unhandledCommandHook = hook ? hook : ReportUnknownCommand;
}

void ReportUnknownCommand(const Args& args) {
    Notice("Unknown command '%s'", args.Argv(0));
}

void ExecuteCommand(std::string_view text, bool parseCvars, Environment* env) {
    CommandLog().Debug("Execing command '%s'", text);

    // A command that runs another in turn goes on in its own environment. So does what becomes of an unknown one, and
    // so do its references to cvars, which read what its environment's speaker may read.
    const ScopedValue environment(storedEnvironment, env ? env : storedEnvironment);

    // The command gets its own copy, which commands that it runs in turn leave alone.
    const Args args = parseCvars && text.find('$') != text.npos ? Args(SubstituteCvars(text)) : Args(text);
    currentArgs = args;
    if (args.Argc() == 0)
        return;
    const CmdBase* cmd = FindCommand(args.Argv(0));
    if (!cmd)
        return unhandledCommandHook(args);
    if (!Trust::MayRun(storedEnvironment->Speaker(), cmd->Flags()))
        return RefuseToRun(args.Argv(0));
    cmd->Run(args);
}

} // namespace Cmd

/*
 * Keeps one map from command names to command objects, and answers lookup, listing and completion
 * from it. A StaticCmd enters the map while it is constructed and leaves it when destroyed; other
 * commands come and go through AddCommand and RemoveCommand. The map stores plain pointers and
 * owns no command. Printed and logged lines pass through storedEnvironment, so they follow whoever
 * runs the current command.
 */
#include "engine/core/command.h"

#include <algorithm>
#include <unordered_map>

#include "common/text.h"
#include "engine/core/command_buffer.h"
#include "engine/core/command_log.h"
#include "engine/core/immortal.h"
#include "engine/core/log.h"

namespace Cmd {
namespace {

struct commandRecord_t {
    std::string description;
    const CmdBase* cmd;
};

using CommandMap = std::unordered_map<std::string, commandRecord_t, Str::IHash, Str::IEqual>;

// Reached through a function because static commands in other files register during static
// initialization, in no fixed order between files.
CommandMap& GetCommandMap() {
    return Immortal<CommandMap>();
}

/// The names and descriptions of the commands that begin with `prefix` and whose flags pass `wanted`.
template <typename Predicate>
CompletionResult SelectCommands(std::string_view prefix, Predicate wanted) {
    CompletionResult list;
    // The map has no useful order, so a caller that shows the result sorts it first.
    for (const auto& [name, record] : GetCommandMap()) {
        if (wanted(record.cmd->Flags()) && Str::IsIPrefix(prefix, name))
            list.emplace_back(name, record.description);
    }
    return list;
}

class ListCmdsCmd final : public StaticCmd {
public:
    ListCmdsCmd(std::string_view name, int flags, int listedFlags, std::string_view description)
        : StaticCmd(name, FLAG_BASE | flags, description), listedFlags_(listedFlags) {}

    void Run(const Args& args) const override {
        // One shared bit is enough to be listed; a command whose flags are 0 matches no list.
        CompletionResult list = SelectCommands(args.Argv(1), [this](int flags) { return flags & listedFlags_; });
        std::sort(list.begin(), list.end());

        // Pads names to the longest: beside one of 8 bytes, a name of 3 gets 5 spaces.
        size_t width = 0;
        for (const auto& [name, description] : list)
            width = std::max(width, name.size());
        for (const auto& [name, description] : list)
            Print("  %s%s %s", name, std::string(width - name.size(), ' '), description);
        Print("%zu commands", list.size());
    }

    CompletionResult Complete(int argNum, const Args&, std::string_view prefix) const override {
        return argNum == 1 ? CompleteCommandNames(prefix) : CompletionResult{};
    }

private:
    int listedFlags_;
};

// The inverted mask drops only commands with no flag outside it. A command with FLAG_BASE |
// FLAG_GAME (0x201) keeps 0x1 and is listed by listCmds; one with FLAG_ALIAS | FLAG_GAME (0x204)
// keeps nothing and is left out.
const ListCmdsCmd listingCmds[] = {
    {"listCmds", FLAG_NONE, ~(FLAG_CVAR | FLAG_ALIAS | FLAG_GAME | FLAG_MENU | FLAG_LEVEL), "lists all the commands"},
    {"listBaseCmds", FLAG_NONE, FLAG_BASE, "lists all the base commands"},
    {"listSystemCmds", FLAG_SYSTEM, FLAG_SYSTEM, "lists all the system commands"},
    {"listRendererCmds", FLAG_RENDERER, FLAG_RENDERER, "lists all the renderer commands"},
    {"listAudioCmds", FLAG_AUDIO, FLAG_AUDIO, "lists all the audio commands"},
    {"listCGameCmds", FLAG_CGAME, FLAG_CGAME, "lists all the client-side game commands"},
    {"listSGameCmds", FLAG_SGAME, FLAG_SGAME, "lists all the server-side game commands"},
    {"listKeyBindingCmds", FLAG_KEY_BINDING, FLAG_KEY_BINDING, "lists all the key binding commands"},
    {"listOldStyleCmds", FLAG_NONE, FLAG_OLD_STYLE, "lists all the commands registered through the C interface"},
};

// The level cvar must exist before the configuration is read, whether or not anything has been logged.
[[maybe_unused]] const Log::Logger& registeredLog = CommandLog();

} // namespace

// A local static, so that AddCommand can already warn through it while static commands are
// registering.
const Log::Logger& CommandLog() {
    static const Log::Logger commandLog("common.commands");
    return commandLog;
}

void Print(std::string_view text) {
    storedEnvironment->Print(text);
}

namespace {

void LogAt(Log::Level level, std::string_view format, std::string line) {
    const Log::Logger& log = Log::defaultLogger;
    // The level is tested first, so a line that would not be logged is never put to the
    // environment. Admits takes the line by mutable reference, so it has to come before Dispatch.
    if (log.Enabled(level) && storedEnvironment->Admits(line))
        log.Dispatch(line, level, format);
}

} // namespace

void LogNotice(std::string_view format, std::string line) {
    LogAt(Log::Level::NOTICE, format, std::move(line));
}

void LogWarning(std::string_view format, std::string line) {
    LogAt(Log::Level::WARNING, format, std::move(line));
}

void PrintUsage(const Args& args, std::string_view syntax, std::string_view description) {
    Print("usage: %s %s%s%s", args.Argv(0), syntax, description.empty() ? "" : " — ", description);
}

void ExecuteAfter(std::string_view text, bool parseCvars) {
    storedEnvironment->ExecuteAfter(text, parseCvars);
}

CompletionResult CmdBase::Complete(int, const Args&, std::string_view) const {
    return {};
}

// Registers the object before its derived part exists. That works because AddCommand only stores
// the address; it must not call a virtual method of the command.
StaticCmd::StaticCmd(std::string_view name, int flags, std::string_view description) : CmdBase(flags), name_(name) {
    AddCommand(name, *this, description);
}

StaticCmd::~StaticCmd() {
    // The name may belong to another command, if this one was refused as a duplicate or removed
    // earlier. Only its own entry may go.
    if (FindCommand(name_) == this)
        RemoveCommand(name_);
}

FunctionCmd::FunctionCmd(std::string_view name, int flags, std::string_view description, RunFunction run,
                         CompleteFunction complete)
    : StaticCmd(name, flags, description), run_(std::move(run)), complete_(std::move(complete)) {}

void FunctionCmd::Run(const Args& args) const {
    run_(args);
}

CompletionResult FunctionCmd::Complete(int argNum, const Args& args, std::string_view prefix) const {
    // Calling an empty std::function throws, so a command without a completer returns no
    // candidates here.
    return complete_ ? complete_(argNum, args, prefix) : CompletionResult{};
}

bool IsNameByte(char c) {
    return Str::IsAlnum(c) || c == '_' || c == '.';
}

bool IsValidCommandName(std::string_view name) {
    // The sign counts as 0 or 1 in the iterator offset, so "+a.b" is checked from 'a'. A sign
    // alone passes, since all_of is true for an empty range.
    const bool hasSign = name.starts_with('+') || name.starts_with('-');
    return !name.empty() && std::all_of(name.begin() + hasSign, name.end(), IsNameByte);
}

void AddCommand(std::string_view name, const CmdBase& cmd, std::string_view description) {
    if (!IsValidCommandName(name))
        CommandLog().Warn("Cmd::AddCommand: Invalid command name '%s'", name);
    else if (!GetCommandMap().emplace(name, commandRecord_t{std::string(description), &cmd}).second)
        CommandLog().Warn("Cmd::AddCommand: %s already defined", name);
}

void RemoveCommand(std::string_view name) {
    GetCommandMap().erase(std::string(name));
}

void RemoveFlaggedCommands(int flags) {
    // Reads the flags from the command objects, so they must still be alive here.
    std::erase_if(GetCommandMap(), [flags](const auto& entry) { return entry.second.cmd->Flags() & flags; });
}

const CmdBase* FindCommand(std::string_view name) {
    const auto found = GetCommandMap().find(name);
    // The caller gets a borrowed pointer, valid as long as the command object lives.
    return found == GetCommandMap().end() ? nullptr : found->second.cmd;
}

void ChangeDescription(std::string_view name, std::string_view description) {
    if (const auto found = GetCommandMap().find(name); found != GetCommandMap().end())
        found->second.description = description;
}

CompletionResult CompleteArgument(const Args& args, int argNum) {
    CommandLog().Debug("Completing argument %i of '%s'", argNum, args.ConcatArgs(0));
    if (args.Argc() == 0)
        return {};
    // Completers of nested command lines subtract their own arguments: for "alias x say h",
    // argument 3 becomes argument 1 of "say h", and argument 2 becomes 0, which completes a
    // command name.
    if (argNum <= 0)
        return CompleteCommandNames(args.Argv(0));

    const CmdBase* cmd = FindCommand(args.Argv(0));
    return cmd ? cmd->Complete(argNum, args, args.Argv(argNum)) : CompletionResult{};
}

CompletionResult CompleteCommandNames(std::string_view prefix) {
    // Accepts every flag, so aliases and cvars are offered along with other commands.
    CompletionResult list = SelectCommands(prefix, [](int) { return true; });
    NamespaceFold(list);
    return list;
}

} // namespace Cmd

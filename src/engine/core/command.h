#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/command_args.h"
#include "common/format.h"
#include "engine/core/completion.h"

// Console commands and their registry. Names ignore case. Main thread only.
namespace Cmd {

/// The groups that the listing commands show.
enum cmdFlags : int {
    FLAG_NONE = 0,
    FLAG_BASE = 0x1,
    FLAG_CVAR = 0x2,
    FLAG_ALIAS = 0x4,
    FLAG_SYSTEM = 0x8,
    FLAG_RENDERER = 0x10,
    FLAG_AUDIO = 0x20,
    FLAG_SGAME = 0x40,
    FLAG_CGAME = 0x80,
    FLAG_KEY_BINDING = 0x100,
    /// Acts within a game: a module may run it (Trust::MayRun). Not a group of its own.
    FLAG_GAME = 0x200,
    /// Chooses the game to play, on this machine or another: the menu may run it too, a server's cgame may not.
    FLAG_MENU = 0x400,
    /// Changes the server's level: the server's game may run it too.
    FLAG_LEVEL = 0x800,
    FLAG_OLD_STYLE = INT32_MIN,
};

/// Prints a line, taken literally, to whoever ran the current command.
void Print(std::string_view text);

template <typename... Values>
void Print(std::string_view format, const Values&... values) {
    Print(Str::Format(format, values...));
}

/// Logs `line`, a notice made from `format`, through the environment of the current command: a module's commands may
/// cause many. Repeats are told apart by `format`, as those of any notice.
void LogNotice(std::string_view format, std::string line);

/// As LogNotice, a warning.
void LogWarning(std::string_view format, std::string line);

/// Logs a notice of what the current command did, as LogNotice. Without values the format is taken literally.
template <typename... Values>
void Notice(std::string_view format, const Values&... values) {
    if constexpr (sizeof...(values) == 0)
        LogNotice(format, std::string(format));
    else
        LogNotice(format, Str::Format(format, values...));
}

/// Prints "usage: <name> <syntax> — <description>".
void PrintUsage(const Args& args, std::string_view syntax, std::string_view description = "");

/// Queues text to run right after the current command, in the same environment.
void ExecuteAfter(std::string_view text, bool parseCvars);

class CmdBase {
public:
    constexpr explicit CmdBase(int flags) : flags_(flags) {}
    CmdBase(const CmdBase&) = delete;
    CmdBase& operator=(const CmdBase&) = delete;
    virtual ~CmdBase() = default;

    virtual void Run(const Args& args) const = 0;

    /// The candidates for argument `argNum`, of which `prefix` has been typed. None by default.
    virtual CompletionResult Complete(int argNum, const Args& args, std::string_view prefix) const;

    int Flags() const { return flags_; }

protected:
    template <typename... Values>
    static void Print(std::string_view format, const Values&... values) {
        Cmd::Print(format, values...);
    }

    static void PrintUsage(const Args& args, std::string_view syntax, std::string_view description = "") {
        Cmd::PrintUsage(args, syntax, description);
    }

private:
    int flags_;
};

/// A command that is registered for as long as it lives, which is normally the whole run.
class StaticCmd : public CmdBase {
public:
    StaticCmd(std::string_view name, int flags, std::string_view description);
    ~StaticCmd() override;

private:
    std::string name_;
};

/// A StaticCmd made of functions or lambdas:
///
///     const Cmd::FunctionCmd statusCmd("status", Cmd::FLAG_SYSTEM, "lists the players", PrintStatus);
class FunctionCmd final : public StaticCmd {
public:
    using RunFunction = std::function<void(const Args& args)>;
    using CompleteFunction = std::function<CompletionResult(int argNum, const Args& args, std::string_view prefix)>;

    FunctionCmd(std::string_view name, int flags, std::string_view description, RunFunction run,
                CompleteFunction complete = nullptr);

    void Run(const Args& args) const override;
    CompletionResult Complete(int argNum, const Args& args, std::string_view prefix) const override;

private:
    RunFunction run_;
    CompleteFunction complete_;
};

/// `cmd` must outlive its registration. An invalid or taken name is refused with a warning.
void AddCommand(std::string_view name, const CmdBase& cmd, std::string_view description);

/// Removes a name, whatever kind of command has it. Ignores an unknown one.
void RemoveCommand(std::string_view name);

/// Removes every name whose command has any of `flags`.
void RemoveFlaggedCommands(int flags);

/// Null for an unknown name. Cvars and aliases are commands too.
const CmdBase* FindCommand(std::string_view name);

void ChangeDescription(std::string_view name, std::string_view description);

/// Whether `c` is an ASCII letter, a digit, '_' or '.'.
bool IsNameByte(char c);

/// Whether a name is not empty and has only such bytes, after an optional '+' or '-'.
bool IsValidCommandName(std::string_view name);

/// The candidates for argument `argNum` of a command line; for argument 0, command names.
CompletionResult CompleteArgument(const Args& args, int argNum);

CompletionResult CompleteCommandNames(std::string_view prefix);

} // namespace Cmd

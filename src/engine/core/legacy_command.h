#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/command_args.h"

// Commands as plain functions that read Cmd::currentArgs. Main thread only.

/// Registers `function`, or replaces the one that has this name. A name held by another kind of command
/// stays with it, silently. `flags` may be Cmd::FLAG_GAME, FLAG_MENU and FLAG_LEVEL, which say which strangers may run
/// it.
void Cmd_AddCommand(std::string_view name, void (*function)(), int flags = 0);

/// Removes a command of any kind.
void Cmd_RemoveCommand(std::string_view name);

/// One row of a group of plain commands that come and go together.
struct LegacyCommand {
    std::string_view name;
    void (*function)();
    int flags = 0; ///< As Cmd_AddCommand takes them
};

/// Adds, or removes, every command of a group, in its order.
void Cmd_AddCommands(std::span<const LegacyCommand> commands);
void Cmd_RemoveCommands(std::span<const LegacyCommand> commands);

int Cmd_Argc();

/// At most 1023 bytes of an argument; empty if there is none. Valid until the same index is asked for again.
const std::string& Cmd_Argv(int index);

/// At most 8191 bytes of the escaped arguments from `start` on.
std::string Cmd_ArgsFrom(int start);

/// Logs a usage line for the running command.
void Cmd_PrintUsage(std::string_view syntax, std::string_view description = "");

/// Makes the functions above read the arguments of `text`. Code that may run inside a command brackets
/// this with Cmd_SaveArgs and Cmd_RestoreArgs, which do not nest.
void Cmd_TokenizeText(std::string_view text);
void Cmd_SaveArgs();
void Cmd_RestoreArgs();

#pragma once

#include <functional>

#include "abi/common_messages.h"
#include "abi/ipc/dispatcher.h"
#include "common/command_args.h"
#include "common/cvar_flags.h"

// A module's console commands and cvars. Register them from a handler; they go when the module does.
namespace Module {

using RunFunction = std::function<void(const Cmd::Args& args)>;
using CompleteFunction = std::function<VM::Completions(int argNum, const Cmd::Args& args, std::string_view prefix)>;
/// Takes a cvar's new value, or returns why it is refused.
using ChangeFunction = std::function<std::optional<std::string>(const std::string& value)>;

void AddCommand(std::string_view name, std::string_view description, RunFunction run,
                CompleteFunction complete = nullptr);

/// Prints a line to whoever ran the current command.
void Print(std::string_view text);

/// `onChange` is told the cvar's first value before this returns.
void RegisterCvar(std::string_view name, std::string_view description, int flags, std::string_view defaultValue,
                  ChangeFunction onChange);

/// Serves the engine's messages about these. The message loop calls it.
void ServeConsole(IPC::Dispatcher& message);

} // namespace Module

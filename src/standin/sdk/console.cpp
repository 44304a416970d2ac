/*
 * Keeps the module's handlers in two tables, one for commands and one for cvars, and tells the
 * engine each name. The engine's messages come back through ServeConsole, which passes them to the
 * functions that look up the name, ignoring case, and run its handler. A registration fills the
 * table before it calls the engine, because the engine may call back during that call.
 */
#include "standin/sdk/console.h"

#include <unordered_map>

#include "common/text.h"
#include "standin/sdk/module.h"

namespace Module {
namespace {

struct Command {
    RunFunction run;
    CompleteFunction complete;
};

struct Variable {
    std::string description;
    ChangeFunction onChange;
};

template <typename T>
using ByName = std::unordered_map<std::string, T, Str::IHash, Str::IEqual>;

ByName<Command> commands;
ByName<Variable> variables;

void Execute(const std::string& line) {
    const Cmd::Args args(line);
    if (const auto found = commands.find(args.Argv(0)); found != commands.end())
        found->second.run(args);
}

VM::Completions Complete(int argNum, const std::string& line, const std::string& prefix) {
    const Cmd::Args args(line);
    const auto found = commands.find(args.Argv(0));
    // A command added without a completer holds an empty function, which would throw if it were
    // called.
    if (found == commands.end() || !found->second.complete)
        return {};
    return found->second.complete(argNum, args, prefix);
}

std::pair<bool, std::string> Change(const std::string& name, const std::string& value) {
    const auto found = variables.find(name);
    // A name that is not in the table counts as accepted, with no text.
    if (found == variables.end())
        return {true, ""};
    const Variable& variable = found->second;
    const std::optional<std::string> refusal = variable.onChange(value);
    // The text is the reason after a refusal and the cvar's description otherwise.
    return {!refusal, refusal.value_or(variable.description)};
}

} // namespace

void AddCommand(std::string_view name, std::string_view description, RunFunction run, CompleteFunction complete) {
    commands[std::string(name)] = {std::move(run), std::move(complete)};
    Call<VM::AddCommandMsg>(name, description);
}

void Print(std::string_view text) {
    Call<VM::EnvPrintMsg>(text);
}

void RegisterCvar(std::string_view name, std::string_view description, int flags, std::string_view defaultValue,
                  ChangeFunction onChange) {
    // The engine offers only a value that the cvar had before; a new one simply has its default.
    onChange(std::string(defaultValue));
    // This moves `onChange` away, so the call with the default has to come first.
    variables[std::string(name)] = {std::string(description), std::move(onChange)};
    Call<VM::RegisterCvarMsg>(name, description, flags, defaultValue);
}

void ServeConsole(IPC::Dispatcher& message) {
    message.On<VM::ExecuteCommandMsg>(Execute);
    message.On<VM::CompleteCommandMsg>(Complete);
    message.On<VM::OnValueChangedMsg>(Change);
}

} // namespace Module

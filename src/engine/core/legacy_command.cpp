/*
 * Lets plain functions without parameters serve as console commands. A map holds the functions by
 * name, and the command system gets a shared ProxyCmd that looks the function up at each run. The
 * functions read their arguments from Cmd::currentArgs, which ExecuteCommand fills just before the
 * run.
 */
#include "engine/core/legacy_command.h"

#include <map>

#include "common/text.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/immortal.h"
#include "engine/core/log.h"

namespace {

constexpr size_t MAX_ARGUMENT_LENGTH = 1023;
constexpr size_t MAX_ARGUMENTS_LENGTH = 8191;

auto& Proxies() {
    return Immortal<std::map<std::string, void (*)(), Str::ILess>>();
}

/// The one command that stands behind every registered function.
class ProxyCmd final : public Cmd::CmdBase {
public:
    constexpr explicit ProxyCmd(int flags) : CmdBase(Cmd::FLAG_OLD_STYLE | flags) {}

    void Run(const Cmd::Args& args) const override {
        // Argument 0 is all that tells commands apart here, since many names share one proxy.
        if (const auto found = Proxies().find(args.Argv(0)); found != Proxies().end())
            found->second();
    }
};

/// One for each set of the flags that say which strangers may run the command (Trust::MayRun).
constexpr int TRUST_FLAGS = Cmd::FLAG_GAME | Cmd::FLAG_MENU | Cmd::FLAG_LEVEL;
// The trust flags fill bits 9 to 11, so shifting them down gives an index from 0 to 7. Bits 9 and
// 11 together give 5, and proxyCmds[5] carries 5 << 9.
constexpr int TRUST_SHIFT = 9;
static_assert(TRUST_FLAGS >> TRUST_SHIFT == 7);
constinit const ProxyCmd proxyCmds[] = {
    ProxyCmd(0 << TRUST_SHIFT), ProxyCmd(1 << TRUST_SHIFT), ProxyCmd(2 << TRUST_SHIFT), ProxyCmd(3 << TRUST_SHIFT),
    ProxyCmd(4 << TRUST_SHIFT), ProxyCmd(5 << TRUST_SHIFT), ProxyCmd(6 << TRUST_SHIFT), ProxyCmd(7 << TRUST_SHIFT)};
Cmd::Args oldArgs;

} // namespace

void Cmd_AddCommand(std::string_view name, void (*function)(), int flags) {
    // A name that is registered already gets the new function but keeps its entry, and so the
    // flags of its first registration.
    Proxies()[std::string(name)] = function;
    if (!Cmd::FindCommand(name))
        Cmd::AddCommand(name, proxyCmds[(flags & TRUST_FLAGS) >> TRUST_SHIFT], "--");
}

void Cmd_RemoveCommand(std::string_view name) {
    Proxies().erase(std::string(name));
    Cmd::RemoveCommand(name);
}

void Cmd_AddCommands(std::span<const LegacyCommand> commands) {
    for (const auto& [name, function, flags] : commands)
        Cmd_AddCommand(name, function, flags);
}

void Cmd_RemoveCommands(std::span<const LegacyCommand> commands) {
    for (const LegacyCommand& command : commands)
        Cmd_RemoveCommand(command.name);
}

int Cmd_Argc() {
    return Cmd::currentArgs.Argc();
}

const std::string& Cmd_Argv(int index) {
    // Copies, so that an argument survives any command that its reader goes on to run.
    static std::map<int, std::string> copies;
    if (index < 0 || index >= Cmd_Argc())
        return Cmd::currentArgs.Argv(index);
    // The map never moves its strings, so a returned reference stays valid, but its text changes
    // at the next call with the same index.
    return copies[index].assign(Cmd::currentArgs.Argv(index), 0, MAX_ARGUMENT_LENGTH);
}

std::string Cmd_ArgsFrom(int start) {
    return Cmd::currentArgs.EscapedArgs(start).substr(0, MAX_ARGUMENTS_LENGTH);
}

void Cmd_PrintUsage(std::string_view syntax, std::string_view description) {
    Log::Dispatch(
        {Str::Format("usage: %s %s%s%s", Cmd_Argv(0), syntax, description.empty() ? "" : " — ", description)});
}

void Cmd_TokenizeText(std::string_view text) {
    // The running command's own Args stay as they were, since ExecuteCommand hands it a separate
    // copy.
    Cmd::currentArgs = Cmd::Args(text);
}

void Cmd_SaveArgs() {
    // There is a single slot, so a second save before the restore replaces the first.
    oldArgs = Cmd::currentArgs;
}

void Cmd_RestoreArgs() {
    Cmd::currentArgs = oldArgs;
}

#include <algorithm>
#include <cstdint>
#include <map>

#include "common/scope_exit.h"
#include "common/text.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/immortal.h"
#include "engine/core/log.h"

namespace Cmd {
namespace {

struct aliasRecord_t {
    std::string text;
    uint64_t lastRunNumber;
    /// Where its text runs: the module's that defined it last, else (null) the environment that runs it.
    Environment* env;
};

std::map<std::string, aliasRecord_t, Str::ILess> aliases;

// A run spans one expansion and whatever its environment executes on the spot. Expansions that go
// through the command buffer are separate runs, and it is the buffer that bounds those.
uint64_t aliasRun = 0;
bool inAliasRun = false;

/// The one command that stands behind the name of every alias.
class AliasProxy final : public CmdBase {
public:
    AliasProxy() : CmdBase(FLAG_ALIAS) {}

    void Run(const Args& args) const override {
        const auto found = aliases.find(args.Argv(0));
        if (found == aliases.end())
            return Print("alias %s doesn't exist", args.Argv(0));

        if (!inAliasRun)
            aliasRun++;
        const ScopedValue running(inAliasRun, true);
        if (std::exchange(found->second.lastRunNumber, aliasRun) == aliasRun)
            return Print("recursive alias call at alias %s", args.Argv(0));
        Environment* env = found->second.env ? found->second.env : storedEnvironment;
        env->ExecuteAfter(found->second.text + ' ' + args.EscapedArgs(1), true);
    }
};

const AliasProxy aliasProxy;

// What a module's commands make of aliases outlives the module: as many as the cvars that it may create, no longer.
constexpr size_t MAX_MODULE_ALIASES = 8192;

/// Whether the module that the current command environment speaks for, if any, may give the alias `name` the text
/// `text`, and create it with `creates`.
bool WithinModuleBounds(std::string_view name, std::string_view text, bool creates) {
    static Cvar::ModuleCreations& aliasesMade = *new Cvar::ModuleCreations(MAX_MODULE_ALIASES);
    return aliasesMade.Admit(name, text, creates, [](std::string_view module, std::string_view refused) {
        Log::Warn(
            "%s VM may create %d aliases, and give none a name or a text of more than %d bytes: refusing '%s', "
            "and every such alias from now on",
            module, MAX_MODULE_ALIASES, Cvar::MAX_MODULE_CVAR_BYTES, refused);
    });
}

void DefineAlias(const std::string& name, std::string text) {
    if (const auto found = aliases.find(name); found != aliases.end()) {
        if (WithinModuleBounds(name, text, false)) {
            found->second.text = std::move(text);
            found->second.env = MakersEnvironment();
        }
    } else if (FindCommand(name)) {
        Print("Can't override a builtin function with an alias");
    } else if (!IsValidCommandName(name)) {
        Print("Invalid alias name '%s'", name);
    } else if (WithinModuleBounds(name, text, true)) {
        aliases[name] = {std::move(text), aliasRun, MakersEnvironment()};
        AddCommand(name, aliasProxy, "a user-defined alias command");
        cvar_modifiedFlags |= Cvar::ARCHIVE_FLAGS;
    }
}

void Alias(const Args& args) {
    const std::string& name = args.Argv(1);
    if (args.Argc() < 2) {
        PrintUsage(args, "<name>", "view an alias");
        PrintUsage(args, "<name> <exec>", "create an alias");
    } else if (args.Argc() > 2) {
        DefineAlias(name, args.ConcatArgs(2));
    } else if (const auto found = aliases.find(name); found != aliases.end()) {
        Print("%s ⇒ %s", name, found->second.text);
    } else {
        Print("Alias %s does not exist", name);
    }
}

void Unalias(const Args& args) {
    if (args.Argc() != 2)
        PrintUsage(args, "<name>", "delete an alias");
    else if (aliases.erase(args.Argv(1)))
        RemoveCommand(args.Argv(1));
}

void ClearAliases(const Args&) {
    RemoveFlaggedCommands(FLAG_ALIAS);
    aliases.clear();
}

void ListAliases(const Args& args) {
    std::vector<std::pair<std::string_view, std::string_view>> matches;
    size_t width = 0;
    for (const auto& [name, record] : aliases) {
        if (G_stristr(name, args.Argv(1)) != name.npos) {
            matches.emplace_back(name, record.text);
            width = std::max(width, name.size());
        }
    }

    for (const auto& [name, text] : matches)
        Print("  %s%s ⇒ %s", name, std::string(width - name.size(), ' '), text);
    Print("%zu aliases", matches.size());
}

CompletionResult CompleteAliasName(int argNum, const Args&, std::string_view prefix) {
    CompletionResult list;
    if (argNum == 1) {
        for (const auto& [name, record] : aliases)
            AddToCompletion(list, prefix, {{name, ""}});
    }
    return list;
}

CompletionResult CompleteAlias(int argNum, const Args& args, std::string_view prefix) {
    if (argNum < 2)
        return CompleteAliasName(argNum, args, prefix);
    return CompleteArgument(Args(args.EscapedArgs(2)), argNum - 2);
}

const FunctionCmd commands[] = {
    {"alias", FLAG_BASE, "creates or views an alias", Alias, CompleteAlias},
    {"unalias", FLAG_BASE, "deletes an alias", Unalias, CompleteAliasName},
    {"clearAliases", FLAG_BASE, "deletes all the aliases", ClearAliases},
    {"listAliases", FLAG_BASE, "lists aliases", ListAliases},
};

} // namespace
} // namespace Cmd

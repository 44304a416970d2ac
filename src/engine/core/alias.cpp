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
    /// Where its text runs: the stranger's that defined it last, else (null) the environment that runs it.
    Environment* env = nullptr;
    /// The start of the stranger that defined it, and what it counts in that one's budget.
    uint64_t start = 0;
    size_t bytes = 0;

    void GiveBack() const {
        if (env)
            env->GiveBackRecord(Record::ALIAS, bytes, start);
    }
};

std::map<std::string, aliasRecord_t, Str::ILess> aliases;

// A run spans one expansion and whatever its environment executes on the spot. Expansions that go
// through the command buffer are separate runs, and it is the buffer that bounds those.
uint64_t aliasRun = 0;
bool inAliasRun = false;

/// The one command that stands behind the name of every alias.
class AliasProxy final : public CmdBase {
public:
    AliasProxy() : CmdBase(FLAG_ALIAS | FLAG_GAME) {}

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

/// Whether the stranger that the running command speaks for, if any, may keep the alias `name` of `text` as well as
/// what it keeps already: the aliases that a start keeps, not those that it made once, count in its budget. Makes the
/// record its own if so.
bool Keep(aliasRecord_t& record, std::string_view name, std::string text) {
    Environment* maker = MakersEnvironment();
    const size_t bytes = name.size() + text.size();
    if (maker && !maker->KeepRecord(Record::ALIAS, name, bytes))
        return false;
    record.GiveBack();
    record.text = std::move(text);
    record.env = maker;
    record.start = maker ? maker->Start() : 0;
    record.bytes = bytes;
    return true;
}

/// A stranger changes, and sees, only the aliases that it made: the user's may hold what the user keeps to himself.
bool MayChange(const aliasRecord_t& record) {
    return !Trust::IsStranger(storedEnvironment->Speaker()) || record.env == MakersEnvironment();
}

void DefineAlias(const std::string& name, std::string text) {
    if (const auto found = aliases.find(name); found != aliases.end()) {
        if (MayChange(found->second))
            Keep(found->second, name, std::move(text));
        else
            Print("Can't redefine alias %s, which another made", name);
    } else if (FindCommand(name)) {
        Print("Can't override a builtin function with an alias");
    } else if (!IsValidCommandName(name)) {
        Print("Invalid alias name '%s'", name);
    } else if (aliasRecord_t record{.lastRunNumber = aliasRun}; Keep(record, name, std::move(text))) {
        aliases.emplace(name, std::move(record));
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
    } else if (const auto found = aliases.find(name); found != aliases.end() && MayChange(found->second)) {
        Print("%s ⇒ %s", name, found->second.text);
    } else {
        Print("Alias %s does not exist", name);
    }
}

void Unalias(const Args& args) {
    if (args.Argc() != 2)
        return PrintUsage(args, "<name>", "delete an alias");
    const auto found = aliases.find(args.Argv(1));
    if (found == aliases.end() || !MayChange(found->second))
        return;
    found->second.GiveBack();
    aliases.erase(found);
    RemoveCommand(args.Argv(1));
}

void ClearAliases(const Args&) {
    RemoveFlaggedCommands(FLAG_ALIAS);
    for (const auto& [name, record] : aliases)
        record.GiveBack();
    aliases.clear();
}

// The aliases of a start end with it.
void ForgetAliases(const Environment* env, uint64_t start) {
    for (auto it = aliases.begin(); it != aliases.end();) {
        if (it->second.env != env || it->second.start != start) {
            ++it;
            continue;
        }
        it->second.GiveBack();
        RemoveCommand(it->first);
        it = aliases.erase(it);
    }
}

[[maybe_unused]] const bool forgetsAliases = AddRecordForgetter(ForgetAliases);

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
    {"alias", FLAG_BASE | FLAG_GAME, "creates or views an alias", Alias, CompleteAlias},
    {"unalias", FLAG_BASE | FLAG_GAME, "deletes an alias", Unalias, CompleteAliasName},
    {"clearAliases", FLAG_BASE, "deletes all the aliases", ClearAliases},
    {"listAliases", FLAG_BASE, "lists aliases", ListAliases},
};

} // namespace
} // namespace Cmd

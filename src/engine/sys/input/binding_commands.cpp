/*
 * Lets the console set, show, remove and list key bindings, and completes the arguments of the
 * commands that take a key. The commands that work on one key or clear them all first ask
 * DeferBindCommand and do nothing more when it returns true. Those with arguments then turn team
 * and key names into checked values before they reach SetBinding or the shared `keys` table. A
 * team of -1 means throughout that no team applies.
 */
#include <algorithm>

#include "engine/core/command.h"
#include "engine/sys/input/binding_arguments.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/key_names.h"

namespace Keyboard {
namespace {

void AddTeamNames(Cmd::CompletionResult& candidates, std::string_view prefix) {
    for (std::string_view name : teamName)
        Cmd::AddToCompletion(candidates, prefix, {{std::string(name), ""}});
}

/// Arguments `first` to `argNum` as a command line of their own.
Cmd::Args ArgsFrom(const Cmd::Args& args, int first, int argNum) {
    std::string line;
    // Each argument is escaped by itself, so that one with spaces stays a single argument when the
    // joined line is split again.
    for (int i = first; i <= argNum; i++)
        line += (i == first ? "" : " ") + Cmd::Escape(args.Argv(i));
    return Cmd::Args(line);
}

/// "bind <key> [<command>]", or "teambind <team> <key> [<command>]".
class BindCmd final : public Cmd::StaticCmd {
public:
    BindCmd(std::string_view name, std::string_view description, bool teamArgument)
        : StaticCmd(name, Cmd::FLAG_KEY_BINDING | Cmd::FLAG_GAME, description), keyIndex_(teamArgument ? 2 : 1) {}

    void Run(const Cmd::Args& args) const override {
        if (DeferBindCommand(args))
            return;
        // The command name counts as an argument, so bind needs at least 2 and teambind at least
        // 3.
        if (args.Argc() < keyIndex_ + 1) {
            PrintUsage(args, HasTeam() ? "<team> <key> [<command>]" : "<key> [<command>]", "attach a command to a key");
            return;
        }
        const int team = HasTeam() ? GetTeam(args.Argv(1)) : -1;
        // For bind, -1 is the regular value and goes on to mean no particular team; only teambind
        // treats it as an error.
        if (HasTeam() && team == -1) {
            Print("\"%s\" is not a valid team", args.Argv(1));
            return;
        }
        const Key key = StringToKey(args.Argv(keyIndex_));
        if (!key.IsValid()) {
            Print("\"%s\" is not a recognized key", args.Argv(keyIndex_));
            return;
        }
        // With nothing after the key the binding is shown: "bind x" has 2 arguments. "bind x say
        // hi" has 4, and those from index 2 on become the command.
        if (args.Argc() == keyIndex_ + 1)
            ShowBind(key, team);
        else
            SetBinding(key, team, args.ConcatArgs(keyIndex_ + 1));
    }

    Cmd::CompletionResult Complete(int argNum, const Cmd::Args& args, std::string_view prefix) const override {
        Cmd::CompletionResult candidates;
        // Past the key, the arguments are completed as those of the bound command, counted from 0
        // again: in "teambind <team> <key> say h", argument 4 becomes argument 1 of "say h".
        if (argNum > keyIndex_)
            return Cmd::CompleteArgument(ArgsFrom(args, keyIndex_ + 1, argNum), argNum - keyIndex_ - 1);
        if (argNum == keyIndex_)
            CompleteKeyName(candidates, prefix);
        else if (HasTeam() && argNum == 1)
            AddTeamNames(candidates, prefix);
        return candidates;
    }

private:
    bool HasTeam() const { return keyIndex_ == 2; }

    /// Every team's binding for bind, the one team's for teambind; to a stranger, only those that it made.
    void ShowBind(Key key, int team) const {
        // Stays false also when the key has bindings but they are other teams' or MaySee refuses
        // them, so the answer is then the same as for a key with none.
        bool shown = false;
        if (const auto entry = keys.find(key); entry != keys.end()) {
            for (int each = 0; each < NUM_BIND_TEAMS; each++) {
                const std::optional<std::string>& binding = entry->second.binding[each];
                if (binding && (team == -1 || team == each) && MaySee(entry->second.maker[each])) {
                    Print("%s [%s] → %s", ExtraInfoKeyString(key), teamName[each], Cmd_QuoteString(*binding));
                    shown = true;
                }
            }
        }
        if (!shown)
            Print("%s is not bound", ExtraInfoKeyString(key));
    }

    // The argument index of the key, 1 for bind and 2 for teambind. It also tells the two commands
    // apart, and the bound command starts right after it.
    int keyIndex_;
};

} // namespace

Cmd::CompletionResult CompleteTeamAndKey(int argNum, const Cmd::Args& args, std::string_view prefix) {
    Cmd::CompletionResult candidates;
    if (argNum == 1) {
        AddTeamNames(candidates, prefix);
        CompleteKeyName(candidates, prefix);
    } else if (argNum == 2 && GetTeam(args.Argv(1)) != -1) {
        // After a first argument that is no team the list stays empty, as ReadTeamAndKey would
        // refuse a second one there.
        CompleteKeyName(candidates, prefix);
    }
    return candidates;
}

namespace {

class UnbindCmd final : public Cmd::StaticCmd {
public:
    UnbindCmd() : StaticCmd("unbind", Cmd::FLAG_KEY_BINDING | Cmd::FLAG_GAME, "Removes a key binding") {}

    void Run(const Cmd::Args& args) const override {
        if (DeferBindCommand(args))
            return;
        // Removal is a SetBinding with empty text. Bad arguments have been reported by
        // ReadTeamAndKey and change nothing.
        if (const std::optional<TeamAndKey> target = ReadTeamAndKey(args, "remove commands from a key"))
            SetBinding(target->key, target->team, "");
    }

    Cmd::CompletionResult Complete(int argNum, const Cmd::Args& args, std::string_view prefix) const override {
        return CompleteTeamAndKey(argNum, args, prefix);
    }
};

class UnbindAllCmd final : public Cmd::StaticCmd {
public:
    UnbindAllCmd() : StaticCmd("unbindall", Cmd::FLAG_KEY_BINDING, "Removes all key bindings") {}

    void Run(const Cmd::Args& args) const override {
        if (DeferBindCommand(args))
            return;
        ClearBindings();
    }
};

class ListBindsCmd final : public Cmd::StaticCmd {
public:
    ListBindsCmd() : StaticCmd("listBinds", Cmd::FLAG_KEY_BINDING, "Lists all key bindings") {}

    void Run(const Cmd::Args&) const override {
        for (const auto& [key, entry] : keys) {
            const auto& binding = entry.binding;
            // The test skips slot 0, so it asks whether any other slot is filled. If so, every
            // filled slot is printed with its team name, slot 0 included; a key with only the
            // default binding gets the short form without a name.
            if (std::any_of(binding.begin() + 1, binding.end(), [](const auto& text) { return text.has_value(); })) {
                for (int team = 0; team < NUM_BIND_TEAMS; team++)
                    if (binding[team])
                        Print("%s [%s] → %s", ExtraInfoKeyString(key), teamName[team], *binding[team]);
            } else if (binding[BIND_TEAM_DEFAULT]) {
                Print("%s → %s", ExtraInfoKeyString(key), *binding[BIND_TEAM_DEFAULT]);
            }
        }
    }
};

const BindCmd bindCmd("bind", "Set or view command to be executed when a key is pressed", false);
const BindCmd teambindCmd("teambind", "Set key binding for a specific team", true);
const UnbindCmd unbindCmd;
const UnbindAllCmd unbindAllCmd;
const ListBindsCmd listBindsCmd;

} // namespace
} // namespace Keyboard

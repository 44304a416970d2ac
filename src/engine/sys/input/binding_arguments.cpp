/*
 * Turns the arguments of key commands into a checked team and key, and builds the console line for
 * editing a binding from them. EditBindLine gets its target from ReadTeamAndKey, so both refuse
 * the same arguments.
 */
#include "engine/sys/input/binding_arguments.h"

#include "engine/core/command.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/key_names.h"

namespace Keyboard {

std::optional<TeamAndKey> ReadTeamAndKey(const Cmd::Args& args, std::string_view description) {
    if (args.Argc() != 2 && args.Argc() != 3) {
        Cmd::PrintUsage(args, "[<team>] <key>", description);
        return std::nullopt;
    }
    const int team = args.Argc() == 3 ? GetTeam(args.Argv(1)) : -1;
    // The result -1 also stands for no team given, so only the argument count tells a bad name
    // from a missing one.
    if (args.Argc() == 3 && team == -1) {
        Cmd::Print("\"%s\" is not a valid team", args.Argv(1));
        return std::nullopt;
    }
    const std::string& name = args.Argv(args.Argc() - 1);
    const Key key = StringToKey(name);
    if (!key.IsValid()) {
        Cmd::Print("\"%s\" is not a recognized key", name);
        return std::nullopt;
    }
    return TeamAndKey{team, key};
}

std::optional<std::string> EditBindLine(const Cmd::Args& args) {
    const std::optional<TeamAndKey> target = ReadTeamAndKey(args, "");
    if (!target)
        return std::nullopt;
    const int team = std::max(target->team, 0);
    std::string line = target->team == -1 ? "/bind " : Str::Format("/teambind %s ", teamName[team]);
    line += Cmd::Escape(KeyToString(target->key)) + " ";
    // Looking up with find adds no entry for an unbound key; the line then ends in a space after
    // the key.
    if (const auto entry = keys.find(target->key); entry != keys.end() && entry->second.binding[team])
        line += Cmd::Escape(*entry->second.binding[team]);
    return line;
}

} // namespace Keyboard

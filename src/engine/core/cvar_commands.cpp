/*
 * Gives the console its access to cvars: typing a cvar's name shows or sets it, and further
 * commands set, reset and list cvars. Changes go through SetValue, AddFlags and ClearFlags of the
 * registry, together with the maker that the running command speaks for, so the registry decides
 * what is allowed. The set commands and ArchiveText form a pair, since the saved text is made of
 * "seta" lines that are run again.
 */
#include <algorithm>
#include <vector>

#include "common/text.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_record.h"
#include "engine/core/cvar_registry.h"

namespace Cvar {
namespace {

/// Who the running command speaks for.
Trust::Maker Speaker() {
    return Cmd::storedEnvironment->Speaker();
}

/// The stranger that `name` names (Trust::Name), as the configuration file writes it.
std::optional<Trust::Maker> StrangerNamed(std::string_view name) {
    using enum Trust::Maker;
    // Here SYSTEM_INFO is the maker, not the cvar flag that FlagColumn tests. The engine and the
    // user are not in the list, so "-from" cannot name them.
    for (const Trust::Maker who : {SGAME, CGAME, MENU, SYSTEM_INFO}) {
        if (Str::IsIEqual(Trust::Name(who), name))
            return who;
    }
    return std::nullopt;
}

// One stateless object serves the name of every cvar, so Run learns from Argv(0) which cvar is
// meant.
class CvarCommand final : public Cmd::CmdBase {
public:
    constexpr CvarCommand() : CmdBase(Cmd::FLAG_CVAR | Cmd::FLAG_GAME) {}

    void Run(const Cmd::Args& args) const override {
        const std::string& name = args.Argv(0);
        // Only the first word becomes the value: "name a b" sets "a", whereas "set name a b" joins
        // the rest.
        if (args.Argc() > 1)
            SetValue(name, args.Argv(1), Speaker());
        else if (const cvarRecord_t* record = FindRecord(name))
            Print("\"%s\" - %s ^*- default: \"%s^*\"", name, record->description, record->defaultValue);
    }
};

// Constant initialization makes the object ready before any cvar that registers during static
// initialization in another file.
constinit const CvarCommand cvarCommand;

class SetCmd final : public Cmd::StaticCmd {
public:
    SetCmd(std::string_view name, int addedFlags, std::string_view description = "sets the value of a cvar")
        : StaticCmd(name, Cmd::FLAG_BASE | Cmd::FLAG_GAME, description), addedFlags_(addedFlags) {}

    void Run(const Cmd::Args& args) const override {
        // "-from <who>" sets the value as a stranger's, as the configuration file keeps what a stranger set. Only the
        // engine and the user may say so; a stranger speaks for itself.
        Trust::Maker who = Speaker();
        // Index of the variable's name: 1 in "set x 5", 3 in "set -from <who> x 5", where the
        // value starts at 4.
        int first = 1;
        if (args.Argv(1) == "-from") {
            const std::optional<Trust::Maker> from = StrangerNamed(args.Argv(2));
            if (!from)
                return Cmd::Print("Unknown maker '%s'", args.Argv(2));
            // A stranger's "-from" is parsed but has no effect on who is recorded.
            who = Trust::IsStranger(who) ? who : *from;
            first = 3;
        }
        if (args.Argc() < first + 1)
            return PrintUsage(args, "[-from <who>] <variable> <value>");
        const std::string& name = args.Argv(first);
        // One refusal, not one for the value and one for the flags.
        if (!MayChange(name, who))
            return;
        SetValue(name, args.ConcatArgs(first + 1), who);
        // Comes after SetValue, which creates a missing record; AddFlags does nothing without one.
        AddFlags(name, addedFlags_, who);
    }

    Cmd::CompletionResult Complete(int argNum, const Cmd::Args&, std::string_view prefix) const override {
        // The qualification is needed because this member hides the namespace's Complete.
        return argNum == 1 ? ::Cvar::Complete(prefix) : Cmd::CompletionResult{};
    }

private:
    int addedFlags_;
};

void Reset(const Cmd::Args& args) {
    if (args.Argc() < 2)
        return Cmd::PrintUsage(args, "<variable>…");

    for (int i = 1; i < args.Argc(); i++) {
        const std::string& name = args.Argv(i);
        if (const cvarRecord_t* record = FindRecord(name)) {
            // Checked once here, since SetValue and ClearFlags would each report a refusal. The
            // remaining names are still handled.
            if (!MayChange(name, Speaker()))
                continue;
            SetValue(name, record->defaultValue, Speaker());
            // Must follow SetValue, which sets ARCHIVED again on a cvar that has ARCHIVE.
            ClearFlags(name, ARCHIVED, Speaker());
        } else {
            Cmd::Print("Cvar '%s' doesn't exist", name);
        }
    }
}

// One fixed position for each letter, so rows line up: SERVER_INFO with ARCHIVED gives
// "S____A___". T hides A, as a temporary cvar is not saved.
std::string FlagColumn(int flags) {
    const auto letter = [flags](int mask, char set, char unset = '_') { return flags & mask ? set : unset; };
    return {letter(SERVER_INFO, 'S'),
            letter(SYSTEM_INFO, 's'),
            letter(USER_INFO, 'U'),
            letter(READ_ONLY, 'R'),
            letter(SET_AT_START, 'I'),
            letter(TEMPORARY, 'T', letter(ARCHIVED, 'A')),
            letter(LEGACY_LATCH | LATCHED, 'L'),
            letter(CHEAT, 'C'),
            letter(USER_CREATED, '?')};
}

// Doubles each caret, so "^1red" becomes "^^1red" and the code is shown instead of applied.
std::string ShowColorCodes(std::string_view text) {
    std::string shown;
    for (const char c : text)
        shown.append(c == '^' ? 2 : 1, c);
    return shown;
}

void ListCvars(const Cmd::Args& args) {
    const bool raw = Str::IsIPrefix("-r", args.Argv(1));
    const std::string& filter = args.Argv(raw ? 2 : 1);

    std::vector<const cvarRecord_t*> matches;
    // The longest matching name must be known before the first row is printed; it also keeps the
    // padding subtraction below from wrapping.
    size_t width = 0;
    for (const auto& [name, record] : GetCvarMap()) {
        if (Com_Filter(filter, name, false)) {
            matches.push_back(&record);
            width = std::max(width, name.size());
        }
    }

    for (const cvarRecord_t* record : matches) {
        Cmd::Print("  %s%s %s %s", record->Name(), std::string(width - record->Name().size(), ' '),
                   FlagColumn(record->flags), raw ? ShowColorCodes(record->description) : record->description);
    }
    Cmd::Print("%zu cvars", matches.size());
}

Cmd::CompletionResult CompleteListCvars(int argNum, const Cmd::Args& args, std::string_view prefix) {
    Cmd::CompletionResult list;
    // The filter is the second argument when an option precedes it.
    if (argNum == 1 || (argNum == 2 && args.Argv(1).starts_with('-')))
        list = Complete(prefix);
    if (argNum == 1)
        Cmd::AddToCompletion(list, prefix, {{"-raw", "display colour controls"}});
    return list;
}

const SetCmd setCmd("set", NONE);
const SetCmd setuCmd("setu", USER_INFO);
const SetCmd setsCmd("sets", SERVER_INFO);
const SetCmd setaCmd("seta", ARCHIVED, "sets the value of a cvar and marks the cvar as archived");
const Cmd::FunctionCmd resetCmd("reset", Cmd::FLAG_BASE | Cmd::FLAG_GAME, "resets the named variables", Reset,
                                [](int, const Cmd::Args&, std::string_view prefix) { return Complete(prefix); });
const Cmd::FunctionCmd listCvarsCmd("listCvars", Cmd::FLAG_BASE, "lists variables", ListCvars, CompleteListCvars);

} // namespace

// The registry compares this address with the command found under a name to tell whether a cvar
// owns it, so it must always be the same object.
const Cmd::CmdBase& GetCvarCommand() {
    return cvarCommand;
}

} // namespace Cvar

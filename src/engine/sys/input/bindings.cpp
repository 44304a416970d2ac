#include "engine/sys/input/bindings.h"

#include <SDL.h>

#include <algorithm>

#include "common/text.h"
#include "common/tokenizer.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar.h"
#include "engine/core/log.h"
#include "engine/sys/input/key_names.h"

std::unordered_map<Keyboard::Key, gkey_t> keys;
bool bindingsModified;

namespace Keyboard {

int bindTeam = BIND_TEAM_SPECTATORS;
std::vector<DeferredBind> deferredBindCommands;

namespace {

Cvar::Modified<Cvar::Cvar<std::string>> cl_consoleKeys("cl_consoleKeys", "Keys to open or close the console",
                                                       Cvar::ARCHIVE, "hw:`");

bool VideoIsUp() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

} // namespace

int GetTeam(std::string_view text) {
    if (text.empty())
        return -1;
    const bool signedNumber = (text[0] == '+' || text[0] == '-') && text.size() > 1;
    const std::string_view digits = signedNumber ? text.substr(1) : text;
    if (std::ranges::all_of(digits, Str::IsDigit)) {
        const std::optional<int> number = Str::ParseInt(text);
        return number && *number >= 0 && *number < NUM_BIND_TEAMS ? *number : -1;
    }
    for (int team = 0; team < NUM_BIND_TEAMS; team++)
        if (Str::IsIPrefix(text, teamName[team]))
            return team;
    return -1;
}

namespace {

/// Who speaks now, as a binding made now records it.
BindingMaker MakerNow() {
    const Trust::Maker who = Trust::ChooserOfInput(Cmd::storedEnvironment->Speaker());
    if (!Trust::IsStranger(who))
        return {};
    return {who, Cmd::storedEnvironment->Start(), Cmd::MakersEnvironment()};
}

/// Counts a module's binding of `text` in what its start keeps (Cmd::Environment::KeepRecord), in place of its own one
/// of `own` bytes if it replaces that. False, and the start told once, if it does not fit.
bool Keep(const BindingMaker& maker, std::string_view text, std::optional<size_t> own) {
    Cmd::Environment& env = *maker.env;
    if (own)
        env.GiveBackRecord(Cmd::Record::BINDING, *own, maker.start);
    if (env.KeepRecord(Cmd::Record::BINDING, Cmd::Escape(text.substr(0, 64)), text.size()))
        return true;
    // What it kept fits again, as it did before.
    if (own)
        static_cast<void>(env.KeepRecord(Cmd::Record::BINDING, "", *own));
    return false;
}

/// Gives back what a module's binding kept, as it goes.
void Release(const BindingMaker& maker, const std::string& text) {
    maker.env->GiveBackRecord(Cmd::Record::BINDING, text.size(), maker.start);
}

/// Sets one team's binding of a key, as `maker`. Returns false if the maker may not keep it. A module's binding hides
/// the user's one; the user's replaces both.
bool Set(gkey_t& entry, int team, const BindingMaker& maker, std::string_view text) {
    std::optional<std::string>& binding = entry.binding[team];
    BindingMaker& old = entry.maker[team];
    const bool stranger = Trust::IsStranger(maker.who);
    const bool keeps = stranger && !text.empty();
    const bool replacesOwn =
        keeps && binding && old.who == maker.who && old.start == maker.start && old.env == maker.env;
    if (keeps && !Keep(maker, text, replacesOwn ? std::optional(binding->size()) : std::nullopt))
        return false;
    if (binding && Trust::IsStranger(old.who) && !replacesOwn)
        Release(old, *binding);
    binding = text.empty() ? std::nullopt : std::optional<std::string>(text);
    old = maker;
    if (!stranger && entry.users[team] != binding) {
        entry.users[team] = binding;
        bindingsModified = true;
    }
    return true;
}

// The bindings of a start end with it, and the user's ones that they hid come back.
void ForgetBindings(const Cmd::Environment* env, uint64_t start) {
    for (auto& [key, entry] : keys) {
        for (int team = 0; team < NUM_BIND_TEAMS; team++) {
            BindingMaker& maker = entry.maker[team];
            if (!Trust::IsStranger(maker.who) || maker.env != env || maker.start != start)
                continue;
            if (entry.binding[team])
                Release(maker, *entry.binding[team]);
            entry.binding[team] = entry.users[team];
            maker = {};
        }
    }
}

[[maybe_unused]] const bool forgetsBindings = Cmd::AddRecordForgetter(ForgetBindings);

} // namespace

bool MaySee(const BindingMaker& maker) {
    const Cmd::Environment& env = *Cmd::storedEnvironment;
    return !Trust::IsStranger(env.Speaker()) ||
           (maker.who == env.Speaker() && maker.start == env.Start() && maker.env == Cmd::MakersEnvironment());
}

void SetBinding(Key key, int team, std::string_view text) {
    if (!key.IsValid())
        return;
    const BindingMaker maker = MakerNow();
    gkey_t& entry = keys[key];
    if (!Set(entry, std::clamp(team, 0, NUM_BIND_TEAMS - 1), maker, text) || team != -1)
        return;
    for (int other = BIND_TEAM_SPECTATORS; other > BIND_TEAM_DEFAULT; other--)
        Set(entry, other, maker, {});
}

void ClearBindings() {
    const BindingMaker maker = MakerNow();
    for (auto& [key, entry] : keys)
        for (int team = 0; team < NUM_BIND_TEAMS; team++)
            Set(entry, team, maker, {});
}

const std::vector<Key>& GetConsoleKeys() {
    static std::vector<Key> consoleKeys;
    if (const std::optional<std::string> value = cl_consoleKeys.TakeModifiedValue()) {
        consoleKeys.clear();
        TextCursor cursor(*value);
        for (std::string token; !(token = COM_ParseExt(cursor, true)).empty();)
            if (const Key key = StringToKey(token); key.IsValid())
                consoleKeys.push_back(key);
    }
    return consoleKeys;
}

std::vector<std::string> BindingLines() {
    std::vector<std::string> lines;
    for (const auto& [key, entry] : keys) {
        const std::string name = Cmd::Escape(KeyToString(key));
        for (int team = 0; team < NUM_BIND_TEAMS; team++) {
            const std::optional<std::string>& binding = entry.users[team];
            if (!binding)
                continue;
            const std::string command = Cmd::Escape(*binding);
            lines.push_back(team == BIND_TEAM_DEFAULT ? Str::Format("bind       %s %s\n", name, command)
                                                      : Str::Format("teambind %d %s %s\n", team, name, command));
        }
    }
    std::ranges::sort(lines);
    lines.insert(lines.begin(), "unbindall\n");
    return lines;
}

void WriteBindings(fileHandle_t file) {
    for (const std::string& line : BindingLines())
        FS_Write(line, file);
}

bool DeferBindCommand(const Cmd::Args& args) {
    if (VideoIsUp())
        return false;
    std::string line;
    for (const std::string& arg : args)
        line += (line.empty() ? "" : " ") + Cmd::Escape(arg);
    deferredBindCommands.push_back({std::move(line), Cmd::MakersEnvironment()});
    return true;
}

void BufferDeferredBinds() {
    if (!VideoIsUp())
        return;
    for (const auto& [line, env] : deferredBindCommands)
        Cmd::BufferCommandTextInternal(line, false, env, true);
    deferredBindCommands.clear();
}

void RunDeferredBinds() {
    if (!VideoIsUp())
        return;
    // A command that it runs may not add to the list while it is walked.
    const std::vector<DeferredBind> lines = std::exchange(deferredBindCommands, {});
    for (const auto& [line, env] : lines)
        Cmd::ExecuteCommand(line, false, env);
}

} // namespace Keyboard

#include "engine/sys/input/bindings.h"

#include <SDL.h>

#include <algorithm>

#include "common/text.h"
#include "common/tokenizer.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar.h"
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

void SetBinding(Key key, int team, std::string_view text) {
    if (!key.IsValid())
        return;
    gkey_t& entry = keys[key];
    if (team == -1) {
        for (int other = BIND_TEAM_SPECTATORS; other > BIND_TEAM_DEFAULT; other--) {
            entry.binding[other].reset();
            entry.environment[other] = nullptr;
        }
    }
    team = std::clamp(team, 0, NUM_BIND_TEAMS - 1);
    if (text.empty())
        entry.binding[team].reset();
    else
        entry.binding[team] = std::string(text);
    entry.environment[team] = Cmd::MakersEnvironment();
    bindingsModified = true;
}

void ClearBindings() {
    for (auto& [key, entry] : keys) {
        entry.binding = {};
        entry.environment = {};
    }
    bindingsModified = true;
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
            const std::optional<std::string>& binding = entry.binding[team];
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

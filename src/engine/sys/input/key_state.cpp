/*
 * Keeps the held state of keys and turns presses and releases into queued command text. The state
 * lives in the shared `keys` map next to the bindings, and anykeydown counts its held entries, so
 * both must change together. BufferBinding wraps a binding in "setkeydata" lines, which
 * Key_SetKeyData_f later turns into plusCommand when the queue runs.
 */
#include "engine/sys/input/key_state.h"

#include <algorithm>
#include <cstdlib>

#include "common/text.h"
#include "engine/core/command_buffer.h"
#include "engine/core/legacy_command.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/key_names.h"

int anykeydown;

namespace Keyboard {

KeyData plusCommand;

namespace {

// The escaping keeps the key's name a single argument when the line is parsed.
std::string KeyupLine(Key key, unsigned time) {
    return Str::Format("keyup %d %s %u", plusCommand.check, Cmd::Escape(KeyToString(key)), time);
}

} // namespace

bool IsHeld(keyNum_t number) {
    // Uses find because operator[] would add an entry for a key that was merely asked about.
    const auto entry = keys.find(Key::FromKeynum(number));
    return entry != keys.end() && entry->second.down;
}

bool MarkKeyDown(Key key) {
    if (!key.IsValid())
        return false;
    bool& down = keys[key].down;
    // A repeated press stops here, so a key is counted once however often it is reported.
    if (down)
        return false;
    down = true;
    anykeydown++;
    return true;
}

void MarkKeyUp(Key key, unsigned time) {
    if (!key.IsValid())
        return;
    // The test keeps the count right when a release arrives for a key not marked held; the "keyup"
    // line is queued even then.
    if (bool& down = keys[key].down) {
        down = false;
        anykeydown--;
    }
    Cmd::BufferCommandText(KeyupLine(key, time), true);
}

void BufferBinding(Key key, int time) {
    const auto entry = keys.find(key);
    if (entry == keys.end())
        return;
    const auto& binding = entry->second.binding;
    int team = std::clamp(bindTeam, 0, NUM_BIND_TEAMS - 1);
    // The fallback is for an unset binding: a team's empty text counts as set and hides the
    // default.
    if (!binding[team].has_value())
        team = BIND_TEAM_DEFAULT;
    const std::optional<std::string>& text = binding[team];
    if (!text)
        return;
    // In the environment of whoever set it, so that a module's binding does not run as the user's.
    Cmd::Environment* env = entry->second.maker[team].env;
    Cmd::BufferCommandTextInternal(Str::Format("setkeydata %d %s %u\n%s", plusCommand.check,
                                               Cmd::Escape(KeyToString(key)), static_cast<unsigned>(time), *text),
                                   true, env, true);
    // Without arguments it clears the key data, so commands queued afterwards are not taken for
    // this key's.
    Cmd::BufferCommandText("setkeydata");
}

} // namespace Keyboard

void Key_ClearStates() {
    anykeydown = 0;
    for (auto& [key, entry] : keys) {
        if (entry.down) {
            entry.down = false;
            Cmd::BufferCommandText(Keyboard::KeyupLine(key, 0), true);
        }
    }
    Keyboard::plusCommand.check = rand();
}

void Key_SetKeyData_f() {
    Keyboard::KeyData& data = Keyboard::plusCommand;
    // Four arguments include the command's own name.
    if (Cmd_Argc() == 4 && Str::Atoi(Cmd_Argv(1)) == data.check) {
        data.key = Keyboard::StringToKey(Cmd_Argv(2));
        data.time = Str::Atoi(Cmd_Argv(3));
    } else {
        data.key = {};
        data.time = 0;
    }
}

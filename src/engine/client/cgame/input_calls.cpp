#include <SDL.h>

#include "abi/cgame_syscalls.h"
#include "common/scope_exit.h"
#include "common/text.h"
#include "engine/client/buttons.h"
#include "engine/client/cgame/calls.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cls.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/input.h"
#include "engine/sys/input/key_names.h"
#include "engine/sys/input/key_state.h"
#include "engine/vm/module_environment.h"

namespace CGameCall {
namespace {

using Keyboard::Key;

/// A team's own binding of a key, else its default one.
const std::optional<std::string>& BindingFor(const gkey_t& entry, int team) {
    return entry.binding[team] ? entry.binding[team] : entry.binding[Keyboard::BIND_TEAM_DEFAULT];
}

std::vector<std::vector<Key>> KeysForBinds(int team, const std::vector<std::string>& commands) {
    std::vector<std::vector<Key>> found(commands.size());
    if (team < 0 || team >= Keyboard::NUM_BIND_TEAMS)
        return found;
    for (size_t i = 0; i < commands.size(); i++) {
        for (const auto& [key, entry] : keys) {
            const std::optional<std::string>& binding = BindingFor(entry, team);
            if (binding && Str::IsIEqual(*binding, commands[i]))
                found[i].push_back(key);
        }
    }
    return found;
}

/// Each name in double quotes, which no key name holds, so that the cvar reads back as the same keys. They are the
/// player's choice in the menu; a server's cgame may not change them.
void SetConsoleKeys(const std::vector<Key>& consoleKeys) {
    std::string names;
    for (const Key key : consoleKeys) {
        if (key.IsValid())
            names += (names.empty() ? "\"" : " \"") + Keyboard::KeyToString(key) + "\"";
    }
    Cvar::SetValue("cl_consoleKeys", names, Trust::ChooserOfInput(cgvm.Environment().Speaker()));
}

int CharForScancode(int scancode) {
    const SDL_Keycode code = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    if (code >= ' ' && code <= 0x10FFFF)
        return code;
    return Keyboard::UsLayoutCharacter(scancode);
}

void SetBinding(Key key, int team, const std::string& command) {
    if (!key.IsValid()) {
        Log::Warn("Invalid key in SetBindingMsg");
        return;
    }
    // The binding is the module's, as one that its commands set would be; the menu's, with no server, are the player's
    // own choices (Keyboard::SetBinding). Which of the two the module is was decided when it started, whatever the
    // connection says now.
    const ScopedValue speaking(Cmd::storedEnvironment, &cgvm.Environment());
    Keyboard::SetBinding(key, team, command);
}

std::vector<bool> DownStates(const std::vector<Key>& asked) {
    std::vector<bool> down;
    for (const Key key : asked) {
        if (key == K_KP_NUMLOCK)
            down.push_back((SDL_GetModState() & KMOD_NUM) != 0);
        else
            down.push_back(key.IsValid() && keys[key].down);
    }
    return down;
}

} // namespace

void ServeInput(IPC::Dispatcher& call) {
    call.On<CG_REGISTER_BUTTON_COMMANDS>(CL_RegisterButtonCommands);
    call.On<CG_PREPARE_KEY_UP>(CL_PrepareKeyUp);
    call.On<CG_CLEAR_BUTTON_STATES>(CL_ClearCmdButtons);
    call.On<CG_KEY_GET_CATCHER>([] { return cls.keyCatchers; });
    call.On<CG_KEY_SET_CATCHER>([](int flags) { cls.keyCatchers = flags | (cls.keyCatchers & KEYCATCH_CONSOLE); });
    call.On<CG_KEY_GET_KEYS_FOR_BINDS>(KeysForBinds);
    call.On<CG_KEY_GET_CONSOLE_KEYS>([] { return Keyboard::GetConsoleKeys(); });
    call.On<CG_KEY_SET_CONSOLE_KEYS>(SetConsoleKeys);
    call.On<CG_KEY_GET_CHAR_FOR_SCANCODE>(CharForScancode);
    call.On<CG_KEY_SET_BINDING>(SetBinding);
    call.On<CG_KEY_CLEAR_STATES>(Key_ClearStates);
    call.On<CG_KEY_GET_DOWN_STATES>(DownStates);
    call.On<CG_SET_MOUSE_MODE>(IN_SetMouseMode);
}

} // namespace CGameCall

#include "engine/client/buttons.h"

#include <algorithm>

#include "common/text.h"
#include "engine/client/cl.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/legacy_command.h"
#include "engine/core/log.h"
#include "engine/sys/input/key_names.h"
#include "engine/sys/input/key_state.h"

std::array<buttonState_t, BUILTIN_BUTTONS + CGAME_BUTTONS> kb;
std::map<Keyboard::Key, std::vector<std::string>> keyup;
int frame_msec = 1;

namespace {

constexpr size_t MAX_COMMAND_NAME = 1023;

void PressButton(buttonState_t& button, Keyboard::Key key, int time) {
    if (key.IsValid() && std::ranges::find(button.down, key) != button.down.end())
        return;
    const auto free = std::ranges::find_if(button.down, [](Keyboard::Key held) { return !held.IsValid(); });
    if (free == button.down.end()) {
        Log::Debug("Three keys down for a button!");
        return;
    }
    *free = key;
    if (button.active)
        return;
    button.downtime = time;
    button.active = button.wasPressed = true;
}

void ReleaseButton(buttonState_t& button, Keyboard::Key key, int time) {
    if (!key.IsValid()) {
        // Typed by hand: it lets go whatever holds it.
        button.active = false;
        button.down = {};
        return;
    }
    for (Keyboard::Key& held : button.down) {
        if (held == key || !held.IsValid())
            held = {};
    }
    if (std::ranges::any_of(button.down, [](Keyboard::Key held) { return held.IsValid(); }))
        return;
    button.active = false;
    button.msec += time != 0 ? time - button.downtime : frame_msec / 2;
}

struct BuiltinButton {
    std::string_view name;
    int index;
};
constexpr std::array<BuiltinButton, BUILTIN_BUTTONS> BUILTIN_BUTTON_COMMANDS = {{
    {"moveup", 10},
    {"movedown", 11},
    {"left", 0},
    {"right", 1},
    {"forward", 2},
    {"back", 3},
    {"lookup", 4},
    {"lookdown", 5},
    {"strafe", 8},
    {"moveleft", 6},
    {"moveright", 7},
    {"speed", 9},
    {"mlook", 12},
}};

/// "+name" and "-name" of the built-in buttons. Run by a key's binding, they hold the button with that key.
class BuiltinButtonCmd final : public Cmd::CmdBase {
public:
    BuiltinButtonCmd() : CmdBase(Cmd::FLAG_SYSTEM) {}

    void Run(const Cmd::Args& args) const override {
        const std::string_view command = std::string_view(args.Argv(0)).substr(0, MAX_COMMAND_NAME);
        const auto button = std::ranges::find_if(BUILTIN_BUTTON_COMMANDS, [&](const BuiltinButton& builtin) {
            return Str::IsIEqual(command.substr(1), builtin.name);
        });
        if (command.empty() || button == BUILTIN_BUTTON_COMMANDS.end())
            return;
        const bool fromKey = args.Argc() == 1;
        const Keyboard::Key key = fromKey ? Keyboard::plusCommand.key : Keyboard::Key();
        const int time = fromKey ? Keyboard::plusCommand.time : 0;
        if (command.front() == '+')
            PressButton(kb[button->index], key, time);
        else
            ReleaseButton(kb[button->index], key, time);
    }
};

/// Lets go of every button that a key holds, as if each "-" command had been bound to its release.
void IN_KeysUp_f() {
    const Cmd::Args& args = Cmd::currentArgs;
    const Keyboard::Key key = Keyboard::StringToKey(args.Argv(2));
    if (!key.IsValid())
        return;
    const std::string setKeyData = "setkeydata " + std::to_string(Str::Atoi(args.Argv(1))) + " " +
                                   Cmd::Escape(args.Argv(2)) + " " + std::to_string(Str::Atoi(args.Argv(3)));

    bool released = false;
    for (const BuiltinButton& builtin : BUILTIN_BUTTON_COMMANDS) {
        if (std::ranges::find(kb[builtin.index].down, key) == kb[builtin.index].down.end())
            continue;
        if (!std::exchange(released, true))
            Cmd::ExecuteCommand(setKeyData);
        Cmd::ExecuteCommand("-" + std::string(builtin.name));
    }
    if (released)
        Cmd::ExecuteCommand("setkeydata");

    if (auto commands = keyup.extract(key)) {
        for (const std::string& command : commands.mapped())
            Cmd::ExecuteCommand(command);
    }
}

/// Looks level, whatever the server has turned the player by.
void IN_CenterView() {
    cl.viewangles[PITCH] = -ShortToAngle(cl.snap.ps.deltaAngles[PITCH]);
}

} // namespace

void IN_AddButtonCommands() {
    static const BuiltinButtonCmd buttonCmd;
    Cmd_AddCommand("centerview", IN_CenterView);
    for (const BuiltinButton& builtin : BUILTIN_BUTTON_COMMANDS) {
        Cmd::AddCommand("+" + std::string(builtin.name), buttonCmd, "");
        Cmd::AddCommand("-" + std::string(builtin.name), buttonCmd, "");
    }
    Cmd_AddCommand("keyup", IN_KeysUp_f);
}

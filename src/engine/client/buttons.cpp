/*
 * Turns "+" and "-" commands into the button states in `kb`. A press or release takes its key and
 * event time from Keyboard::plusCommand; PressButton and ReleaseButton then track up to two
 * holding keys for a button and add up the milliseconds held. The "keyup" command works by key
 * instead of by name: it runs "-" for the buttons that the key holds, then whatever
 * CL_PrepareKeyUp queued for that key. The built-in buttons come from a fixed table, while cgame
 * can replace its own through CL_RegisterButtonCommands.
 */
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

constexpr size_t MAX_BUTTON_NAME = 98;
constexpr size_t MAX_COMMAND_NAME = 1023;

void PressButton(buttonState_t& button, Keyboard::Key key, int time) {
    // A key that already holds the button is repeating, which changes nothing.
    if (key.IsValid() && std::ranges::find(button.down, key) != button.down.end())
        return;
    // An invalid key, from a typed command, also needs a free slot here, but storing it leaves
    // that slot free.
    const auto free = std::ranges::find_if(button.down, [](Keyboard::Key held) { return !held.IsValid(); });
    if (free == button.down.end()) {
        Log::Debug("Three keys down for a button!");
        return;
    }
    *free = key;
    // A second key only takes its slot. With presses at 1000 and 1050 the time still counts from
    // 1000.
    if (button.active)
        return;
    button.downtime = time;
    button.active = button.wasPressed = true;
}

void ReleaseButton(buttonState_t& button, Keyboard::Key key, int time) {
    // No time is added for a typed release, since there is no event time to measure with.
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
    // The button stays down while its other key is held.
    if (std::ranges::any_of(button.down, [](Keyboard::Key held) { return held.IsValid(); }))
        return;
    button.active = false;
    // Pressed at 1000 and released at 1030 adds 30 ms. Without an event time half a frame is
    // assumed: 8 ms for a frame of 16.
    button.msec += time != 0 ? time - button.downtime : frame_msec / 2;
}

/// The "+" and "-" commands of one of cgame's buttons, and whether each is ours or had been taken already.
class ButtonSlot {
public:
    // The name has to be stored before Add, which builds the command names from it.
    void Register(int index, std::string_view name) {
        index_ = index;
        name_ = name;
        minus_ = Add("-");
        plus_ = Add("+");
    }

    /// Empty while the slot is unused.
    std::string_view Name() const { return name_; }

    // Removes only the commands that Add found to be ours, so a command of the same name from
    // elsewhere survives. The cleared name marks the slot as unused.
    void Unregister() {
        if (plus_)
            Cmd::RemoveCommand("+" + name_);
        if (minus_)
            Cmd::RemoveCommand("-" + name_);
        plus_ = minus_ = false;
        name_.clear();
    }

private:
    // One object serves both signs of a slot; Run tells them apart by the word it was called with.
    // It reads the index through the reference, so the slot must stay where it is in memory.
    class ButtonCmd final : public Cmd::CmdBase {
    public:
        explicit ButtonCmd(const ButtonSlot& slot) : CmdBase(Cmd::FLAG_SYSTEM | Cmd::FLAG_GAME), slot_(slot) {}

        void Run(const Cmd::Args& args) const override {
            // Typed with an argument, the command comes from no key.
            const Keyboard::Key key = args.Argc() > 1 ? Keyboard::Key() : Keyboard::plusCommand.key;
            const int time = args.Argc() > 1 ? 0 : Keyboard::plusCommand.time;
            buttonState_t& button = kb[BUILTIN_BUTTONS + slot_.index_];
            if (args.Argv(0).starts_with('+'))
                PressButton(button, key, time);
            else
                ReleaseButton(button, key, time);
        }

    private:
        const ButtonSlot& slot_;
    };

    /// Whether the command is now ours: a name that is taken stays with its owner.
    bool Add(std::string_view sign) {
        const std::string name = std::string(sign) + name_;
        if (Cmd::FindCommand(name))
            return false;
        Cmd::AddCommand(name, command_, "");
        // Looks the name up again, since only finding this very object proves that the
        // registration took effect.
        return Cmd::FindCommand(name) == &command_;
    }

    int index_ = 0;
    std::string name_;
    bool plus_ = false;
    bool minus_ = false;
    ButtonCmd command_{*this};
};

std::array<ButtonSlot, CGAME_BUTTONS> registeredButtonCommands;

// `index` is the place in `kb`, which differs from the place in the table: "moveup" is the first
// row but kb[10]. The table order is the order in which "keyup" releases.
struct BuiltinButton {
    std::string_view name;
    int index;
};
constexpr std::array<BuiltinButton, BUILTIN_BUTTONS> builtinButtonCommands = {{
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
    BuiltinButtonCmd() : CmdBase(Cmd::FLAG_SYSTEM | Cmd::FLAG_GAME) {}

    void Run(const Cmd::Args& args) const override {
        const std::string_view command = std::string_view(args.Argv(0)).substr(0, MAX_COMMAND_NAME);
        const auto button = std::ranges::find_if(builtinButtonCommands, [&](const BuiltinButton& builtin) {
            // The sign is left out of the comparison, and case does not matter.
            return Str::IsIEqual(command.substr(1), builtin.name);
        });
        if (command.empty() || button == builtinButtonCommands.end())
            return;
        // An argument means that the command was typed: the invalid key then makes a release let
        // go of both slots.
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
    // The numbers are parsed and written anew and the key name is escaped, because the line is
    // executed as command text.
    const std::string setKeyData = "setkeydata " + std::to_string(Str::Atoi(args.Argv(1))) + " " +
                                   Cmd::Escape(args.Argv(2)) + " " + std::to_string(Str::Atoi(args.Argv(3)));

    // cgame's buttons first, then the built-in ones.
    std::vector<std::pair<int, std::string>> held;
    // The names are copied, so the list stays whole even if a command run below changes the slots.
    for (int i = 0; i < CGAME_BUTTONS; i++) {
        if (!registeredButtonCommands[i].Name().empty())
            held.emplace_back(BUILTIN_BUTTONS + i, registeredButtonCommands[i].Name());
    }
    for (const BuiltinButton& builtin : builtinButtonCommands)
        held.emplace_back(builtin.index, builtin.name);

    bool released = false;
    for (const auto& [index, name] : held) {
        if (std::ranges::find(kb[index].down, key) == kb[index].down.end())
            continue;
        // Runs once, before the first release, because the "-" commands take their key and time
        // from Keyboard::plusCommand. If the key holds no button, neither this line nor the bare
        // "setkeydata" below is run.
        if (!std::exchange(released, true))
            Cmd::ExecuteCommand(setKeyData);
        Cmd::ExecuteCommand("-" + name);
    }
    if (released)
        Cmd::ExecuteCommand("setkeydata");

    // The entry leaves the map before its commands run, so a command that queues something for the
    // same key cannot disturb this loop.
    if (auto commands = keyup.extract(key)) {
        for (const std::string& command : commands.mapped())
            Cmd::ExecuteCommand(command);
    }
}

/// Looks level, whatever the server has turned the player by.
void IN_CenterView() {
    // The pitch seen is the sum of the view angle and the server's delta, so a delta of 10 degrees
    // needs a view angle of -10.
    cl.viewangles[PITCH] = -ShortToAngle(cl.snap.ps.deltaAngles[PITCH]);
}

} // namespace

void CL_RegisterButtonCommands(std::string_view list) {
    // Every old name goes before the first new one is added. Otherwise a name that moves to
    // another slot would be found taken.
    for (ButtonSlot& slot : registeredButtonCommands)
        slot.Unregister();

    // "attack,,use" gives bit 0 to "attack", leaves bit 1 unused and gives bit 2 to "use".
    for (int i = 0; i < CGAME_BUTTONS; ++i) {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (!name.empty())
            registeredButtonCommands[i].Register(i, name.substr(0, MAX_BUTTON_NAME));
        if (comma == std::string_view::npos)
            return;
        list.remove_prefix(comma + 1);
    }
    // Reached only when a comma follows the sixteenth name; `list` then holds what was left over.
    Log::Warn("cgame: some button commands left unregistered (\"%s\")", list);
}

void CL_ClearCmdButtons() {
    // Since `down` keeps its keys, a repeat from a key that is still held does not switch the
    // button back on.
    for (buttonState_t& button : std::span(kb).subspan(BUILTIN_BUTTONS))
        button.active = button.wasPressed = false;
}

void CL_PrepareKeyUp() {
    // Without a key there is no release to wait for.
    if (!Keyboard::plusCommand.key.IsValid())
        return;
    const std::string_view name = std::string_view(Cmd::currentArgs.Argv(0)).substr(0, MAX_COMMAND_NAME);
    if (name.starts_with('+'))
        keyup[Keyboard::plusCommand.key].push_back("-" + std::string(name.substr(1)));
}

void CL_ClearInput() {
    // The queued "-" commands are dropped, not run.
    keyup.clear();
    kb = {};
}

void IN_AddButtonCommands() {
    // One object stands behind all the built-in names. It is static because the command registry
    // refers to it for as long as they are registered.
    static const BuiltinButtonCmd buttonCmd;
    Cmd_AddCommand("centerview", IN_CenterView, Cmd::FLAG_GAME);
    for (const BuiltinButton& builtin : builtinButtonCommands) {
        Cmd::AddCommand("+" + std::string(builtin.name), buttonCmd, "");
        Cmd::AddCommand("-" + std::string(builtin.name), buttonCmd, "");
    }
    Cmd_AddCommand("keyup", IN_KeysUp_f);
}

void IN_RemoveButtonCommands() {
    Cmd_RemoveCommand("centerview");
    for (const BuiltinButton& builtin : builtinButtonCommands) {
        Cmd::RemoveCommand("+" + std::string(builtin.name));
        Cmd::RemoveCommand("-" + std::string(builtin.name));
    }
    Cmd_RemoveCommand("keyup");
}

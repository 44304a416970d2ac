#include "engine/client/buttons.h"

#include <algorithm>

#include "common/text.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/log.h"

std::array<buttonState_t, BUILTIN_BUTTONS + CGAME_BUTTONS> kb;
KeyEventData plusCommand;
std::map<Keyboard::Key, std::vector<std::string>> keyup;
int frame_msec = 1;

namespace {

constexpr size_t MAX_BUTTON_NAME = 98;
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

/// The "+" and "-" commands of one of cgame's buttons, and whether each is ours or had been taken already.
class ButtonSlot {
public:
    void Register(int index, std::string_view name) {
        index_ = index;
        name_ = name;
        minus_ = Add("-");
        plus_ = Add("+");
    }

    void Unregister() {
        if (plus_)
            Cmd::RemoveCommand("+" + name_);
        if (minus_)
            Cmd::RemoveCommand("-" + name_);
        plus_ = minus_ = false;
        name_.clear();
    }

private:
    class ButtonCmd final : public Cmd::CmdBase {
    public:
        explicit ButtonCmd(const ButtonSlot& slot) : CmdBase(Cmd::FLAG_SYSTEM), slot_(slot) {}

        void Run(const Cmd::Args& args) const override {
            // Typed with an argument, the command comes from no key.
            const Keyboard::Key key = args.Argc() > 1 ? Keyboard::Key() : plusCommand.key;
            const int time = args.Argc() > 1 ? 0 : plusCommand.time;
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
        return Cmd::FindCommand(name) == &command_;
    }

    int index_ = 0;
    std::string name_;
    bool plus_ = false;
    bool minus_ = false;
    ButtonCmd command_{*this};
};

std::array<ButtonSlot, CGAME_BUTTONS> registeredButtonCommands;

} // namespace

void CL_RegisterButtonCommands(std::string_view list) {
    for (ButtonSlot& slot : registeredButtonCommands)
        slot.Unregister();

    for (int i = 0; i < CGAME_BUTTONS; ++i) {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (!name.empty())
            registeredButtonCommands[i].Register(i, name.substr(0, MAX_BUTTON_NAME));
        if (comma == std::string_view::npos)
            return;
        list.remove_prefix(comma + 1);
    }
    Log::Warn("cgame: some button commands left unregistered (\"%s\")", list);
}

void CL_ClearCmdButtons() {
    for (buttonState_t& button : std::span(kb).subspan(BUILTIN_BUTTONS))
        button.active = button.wasPressed = false;
}

void CL_PrepareKeyUp() {
    if (!plusCommand.key.IsValid())
        return;
    const std::string_view name = std::string_view(Cmd::currentArgs.Argv(0)).substr(0, MAX_COMMAND_NAME);
    if (name.starts_with('+'))
        keyup[plusCommand.key].push_back("-" + std::string(name.substr(1)));
}

void CL_ClearInput() {
    keyup.clear();
    kb = {};
}

#include <bit>
#include <optional>

#include "common/text.h"
#include "engine/core/command.h"
#include "engine/core/log.h"
#include "engine/sys/input/bindings.h"

namespace Keyboard {
namespace {

struct ModifierKey {
    std::string_view name;
    unsigned bit;
    keyNum_t key;
};

// "super" stands for the WINDOWS key, which SDL input never produces.
constexpr ModifierKey modifierKeys[] = {
    {"shift", 0x01, K_SHIFT},     {"ctrl", 0x02, K_CTRL},       {"alt", 0x04, K_ALT},
    {"command", 0x08, K_COMMAND}, {"cmd", 0x08, K_COMMAND},     {"mode", 0x10, K_MODE},
    {"super", 0x20, K_WINDOWS},   {"compose", 0x40, K_COMPOSE}, {"menu", 0x80, K_MENU},
};

/// The modifiers that must be held and those that must not.
struct ModifierList {
    unsigned held = 0;
    unsigned notHeld = 0;

    int Score() const { return std::popcount(held) + std::popcount(notHeld); }
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text[0]))
        text.remove_prefix(1);
    return text;
}

/// The row whose name starts `text` and is followed by its end, a blank or a comma.
const ModifierKey* TakeModifierName(std::string_view& text) {
    for (const ModifierKey& row : modifierKeys) {
        const std::string_view word = text.substr(0, row.name.size());
        const bool ends = text.size() == word.size() || IsBlank(text[word.size()]) || text[word.size()] == ',';
        if (Str::IsIEqual(word, row.name) && ends) {
            text.remove_prefix(word.size());
            return &row;
        }
    }
    return nullptr;
}

/// Nothing, with a notice where the list is wrong, when the list has no meaning.
std::optional<ModifierList> ParseModifiers(std::string_view text) {
    ModifierList list;
    const std::string_view whole = text = SkipBlanks(text);
    if (text.empty())
        return std::nullopt;
    while (!text.empty()) {
        const bool negated = text.starts_with('!');
        text.remove_prefix(negated);
        const ModifierKey* row = TakeModifierName(text);
        if (!row) {
            Log::Notice("unknown modifier key name in \"%s\"", whole);
            return std::nullopt;
        }
        (negated ? list.notHeld : list.held) |= row->bit;
        text = SkipBlanks(text);
        if (text.starts_with(','))
            text = SkipBlanks(text.substr(1));
    }
    for (const ModifierKey& row : modifierKeys) {
        if (row.bit & list.held & list.notHeld) {
            Log::Notice("can't have %s both pressed and not pressed", row.name);
            return std::nullopt;
        }
    }
    return list;
}

bool IsDown(keyNum_t number) {
    return keys[Key::FromKeynum(number)].down;
}

bool Matches(const ModifierList& list) {
    for (const ModifierKey& row : modifierKeys) {
        if ((list.held & row.bit) && !IsDown(row.key))
            return false;
        if ((list.notHeld & row.bit) && IsDown(row.key))
            return false;
    }
    return true;
}

/// The command of the first pair that matches with the most modifiers, else the default one, if any. Nothing at all
/// when a list is wrong.
std::optional<std::string> ChooseCommand(const Cmd::Args& args) {
    const int count = args.Argc() - 1;
    int bestScore = 0;
    std::optional<std::string> chosen;
    for (int i = 1; i + 1 <= count; i += 2) {
        const std::optional<ModifierList> list = ParseModifiers(args.Argv(i));
        if (!list)
            return std::nullopt;
        if (const int score = Matches(*list) ? list->Score() : 0; score > bestScore) {
            bestScore = score;
            chosen = args.Argv(i + 1);
        }
    }
    if (!chosen && count % 2 == 1)
        chosen = args.Argv(count);
    return chosen;
}

class ModcaseCmd final : public Cmd::StaticCmd {
public:
    ModcaseCmd()
        : StaticCmd("modcase", Cmd::FLAG_KEY_BINDING | Cmd::FLAG_GAME,
                    "Conditionally performs an action based on modifier keys") {}

    void Run(const Cmd::Args& args) const override {
        if (args.Argc() < 3) {
            PrintUsage(args, "<modifiers> <command> [<modifiers> <command>] … [<command>]");
            return;
        }
        std::optional<std::string> command = ChooseCommand(args);
        if (!command || command->empty())
            return;
        std::string_view text = *command;
        if (text.starts_with('/') || text.starts_with('\\'))
            text.remove_prefix(1);
        // It follows from this command, in the same environment: a module may not run the user's commands by it.
        Cmd::ExecuteAfter(text, true);
    }
};

const ModcaseCmd modcaseCmd;

} // namespace
} // namespace Keyboard

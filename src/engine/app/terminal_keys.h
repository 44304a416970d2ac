#pragma once

#include <functional>
#include <optional>

#include "engine/core/console_field.h"

/// A key that was pressed on the terminal.
struct TerminalKey {
    enum class Kind { NONE, CHARACTER, ERASE, COMPLETE, ENTER, CLEAR, HISTORY_PREV, HISTORY_NEXT };

    Kind kind = Kind::NONE;
    char character = 0;
};

/// Takes one key from `readByte`, which gives nothing when no input is waiting. After an erase, a history key or an
/// unknown sequence, all waiting input is discarded. `erase` is the terminal's own erase character.
TerminalKey ReadTerminalKey(const std::function<std::optional<char>()>& readByte, char erase);

void ApplyTerminalKey(TerminalKey key, Console::Field& field);

/*
 * Turns raw terminal bytes into single keys and applies them to the input field. ReadTerminalKey
 * pulls bytes from a source that never waits, so an empty result means that nothing more is there
 * yet; ApplyTerminalKey then maps the key to one call on the field.
 */
#include "engine/app/terminal_keys.h"

namespace {

using Kind = TerminalKey::Kind;
using ByteSource = std::function<std::optional<char>()>;

constexpr char CTRL_U = 21;
constexpr char DEL = 127;

// Draining makes a burst count once: three queued erase bytes delete one character.
TerminalKey AfterDiscardingInput(const ByteSource& readByte, Kind kind) {
    while (readByte()) {
    }
    return {kind};
}

TerminalKey ReadEscapeSequence(const ByteSource& readByte) {
    const std::optional<char> introducer = readByte();
    // Up arrives as ESC [ A or ESC O A. Anything else, or input that ends early, yields a value
    // that falls to the default.
    switch (introducer == '[' || introducer == 'O' ? readByte().value_or(0) : 0) {
    case 'A': return AfterDiscardingInput(readByte, Kind::HISTORY_PREV);
    case 'B': return AfterDiscardingInput(readByte, Kind::HISTORY_NEXT);
    // Right and left: the cursor stays at the end of the line.
    case 'C':
    case 'D': return {};
    default: return AfterDiscardingInput(readByte, Kind::NONE);
    }
}

} // namespace

TerminalKey ReadTerminalKey(const ByteSource& readByte, char erase) {
    const std::optional<char> byte = readByte();
    if (!byte)
        return {};
    // Tested first, so the terminal's own erase character wins even if it is one of the control
    // keys below.
    if (byte == erase || byte == DEL || byte == '\b')
        return AfterDiscardingInput(readByte, Kind::ERASE);
    if (byte == '\0' || (byte >= ' ' && byte <= '~'))
        return {Kind::CHARACTER, *byte};

    switch (*byte) {
    case '\t': return {Kind::COMPLETE};
    case '\n': return {Kind::ENTER};
    case CTRL_U: return {Kind::CLEAR};
    // Reached by every other byte, not just ESC.
    default: return ReadEscapeSequence(readByte);
    }
}

void ApplyTerminalKey(TerminalKey key, Console::Field& field) {
    switch (key.kind) {
    case Kind::NONE: return;
    case Kind::CHARACTER: return field.AddChar(key.character);
    case Kind::ERASE: return field.DeletePrev();
    case Kind::COMPLETE: return field.AutoComplete();
    case Kind::ENTER: return field.RunCommand(com_consoleCommand.Get());
    case Kind::CLEAR: return field.Clear();
    case Kind::HISTORY_PREV: return field.HistoryPrev();
    case Kind::HISTORY_NEXT: return field.HistoryNext();
    }
}

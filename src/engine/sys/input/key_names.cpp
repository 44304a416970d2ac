/*
 * Translates between keys and the texts that name them. StringToKey tries a single character
 * first, then the prefixes 0x, hw: and char:, and at last the table of key numbers; KeyToString
 * picks the form by the key's kind. Both directions draw on the same constant tables, so that what
 * is written can be read back. SDL is asked about the current layout only when a bare character is
 * read or a position is annotated for display.
 */
#include "engine/sys/input/key_names.h"

#include <SDL.h>

#include <array>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "common/utf8.h"
#include "engine/core/log.h"

namespace Keyboard {
namespace {

/// A key number with the name that is written for it, and for some a second one that is also read.
struct NamedKey {
    // Also the index into KeyNameTables::written, so it has to lie between 0 and K_LAST.
    int number;
    std::string_view name;
    // Empty for a key with a single name. K_KP_HOME is written KP_7, yet KP_HOME is read as the
    // same key.
    std::string_view alias = {};
};

// The bindings file holds these names, so a name changed here is no longer read from it unless the
// old one stays as the alias.
constexpr NamedKey NAMED_KEYS[] = {
    {K_TAB, "TAB"},
    {K_ENTER, "ENTER"},
    {K_ESCAPE, "ESCAPE"},
    {K_BACKSPACE, "BACKSPACE"},
    {K_COMMAND, "COMMAND"},
    {K_CAPSLOCK, "CAPSLOCK"},
    {K_POWER, "POWER"},
    {K_PAUSE, "PAUSE"},
    {K_UPARROW, "UPARROW"},
    {K_DOWNARROW, "DOWNARROW"},
    {K_LEFTARROW, "LEFTARROW"},
    {K_RIGHTARROW, "RIGHTARROW"},
    {K_ALT, "ALT"},
    {K_CTRL, "CTRL"},
    {K_SHIFT, "SHIFT"},
    {K_INS, "INS"},
    {K_DEL, "DEL"},
    {K_PGDN, "PGDN"},
    {K_PGUP, "PGUP"},
    {K_HOME, "HOME"},
    {K_END, "END"},
    {K_KP_HOME, "KP_7", "KP_HOME"},
    {K_KP_UPARROW, "KP_8", "KP_UPARROW"},
    {K_KP_PGUP, "KP_9", "KP_PGUP"},
    {K_KP_LEFTARROW, "KP_LEFTARROW", "KP_4"},
    {K_KP_5, "KP_5"},
    {K_KP_RIGHTARROW, "KP_6", "KP_RIGHTARROW"},
    {K_KP_END, "KP_1", "KP_END"},
    {K_KP_DOWNARROW, "KP_2", "KP_DOWNARROW"},
    {K_KP_PGDN, "KP_PGDN", "KP_3"},
    {K_KP_ENTER, "KP_ENTER"},
    {K_KP_INS, "KP_INS", "KP_0"},
    {K_KP_DEL, "KP_PERIOD", "KP_DEL"},
    {K_KP_SLASH, "KP_SLASH"},
    {K_KP_MINUS, "KP_MINUS"},
    {K_KP_PLUS, "KP_PLUS"},
    {K_KP_NUMLOCK, "KP_NUMLOCK"},
    {K_KP_STAR, "KP_STAR"},
    {K_KP_EQUALS, "KP_EQUALS"},
    {K_MWHEELDOWN, "MWHEELDOWN"},
    {K_MWHEELUP, "MWHEELUP"},
    {K_WINDOWS, "WINDOWS"},
    {K_COMPOSE, "COMPOSE"},
    {K_MODE, "MODE"},
    {K_HELP, "HELP"},
    {K_PRINT, "PRINT"},
    {K_SYSREQ, "SYSREQ"},
    {K_SCROLLLOCK, "SCROLLLOCK"},
    {K_BREAK, "BREAK"},
    {K_MENU, "MENU"},
    {K_EURO, "EURO"},
    {K_UNDO, "UNDO"},
    {K_CONTROLLER_A, "CONTROLLER_A"},
    {K_CONTROLLER_B, "CONTROLLER_B"},
    {K_CONTROLLER_X, "CONTROLLER_X"},
    {K_CONTROLLER_Y, "CONTROLLER_Y"},
    {K_CONTROLLER_BACK, "CONTROLLER_BACK"},
    {K_CONTROLLER_GUIDE, "CONTROLLER_GUIDE"},
    {K_CONTROLLER_START, "CONTROLLER_START"},
    {K_CONTROLLER_LS, "CONTROLLER_LS"},
    {K_CONTROLLER_RS, "CONTROLLER_RS"},
    {K_CONTROLLER_LB, "CONTROLLER_LB"},
    {K_CONTROLLER_RB, "CONTROLLER_RB"},
    {K_CONTROLLER_DPAD_UP, "CONTROLLER_DPAD_UP"},
    {K_CONTROLLER_DPAD_DOWN, "CONTROLLER_DPAD_DOWN"},
    {K_CONTROLLER_DPAD_LEFT, "CONTROLLER_DPAD_LEFT"},
    {K_CONTROLLER_DPAD_RIGHT, "CONTROLLER_DPAD_RIGHT"},
    {K_CONTROLLER_LT, "CONTROLLER_LT"},
    {K_CONTROLLER_RT, "CONTROLLER_RT"},
};

/// Runs of numbered names: F1 to F15 and so on.
struct NumberedKeys {
    // The key numbers of a run must be consecutive, as name i + 1 goes to number first + i: F15 is
    // K_F1 + 14.
    int first;
    std::string_view prefix;
    int count;
};

constexpr NumberedKeys NUMBERED_KEYS[] = {
    {K_F1, "F", 15},
    {K_MOUSE1, "MOUSE", 5},
    {K_JOY1, "JOY", 32},
    {K_AUX1, "AUX", 16},
};

// Used in both directions: ParseCharacter searches by name, CharToString by character.
struct SpecialCharacter {
    int character;
    std::string_view name;
};

/// The characters that cannot stand alone in a command line.
constexpr SpecialCharacter SPECIAL_CHARACTER_NAMES[] = {
    {';', "SEMICOLON"},
    {'\\', "BACKSLASH"},
    {' ', "SPACE"},
    {'"', "DOUBLEQUOTE"},
};

struct ScancodeName {
    std::string_view name;
    int scancode;
};

/// Searched in order, so that 230 is written hw:RALT.
constexpr ScancodeName leftRightFunctionKeys[] = {
    {"hw:LALT", 226},   {"hw:RALT", 230},  {"hw:ALTGR", 230}, {"hw:LSHIFT", 225},
    {"hw:RSHIFT", 229}, {"hw:LCTRL", 224}, {"hw:RCTRL", 228},
};

/// The characters of a US keyboard from scan code 4 on; a blank where a key types none of these.
constexpr std::string_view US_LAYOUT_FROM_4 = "abcdefghijklmnopqrstuvwxyz1234567890     -=[]\\ ;'`,./";
// Space needs its own constant because blanks in the layout are fillers: searching for ' ' would
// stop at index 36 and give scan code 40, not 44.
constexpr int US_LAYOUT_SPACE = 44;

// Lookup tables for key numbers, filled through Add while Tables builds them and constant
// afterwards.
struct KeyNameTables {
    /// Both names of the aliased numbers, in the order in which completion offers them.
    std::vector<std::pair<std::string, int>> names;
    // The hash and the comparison ignore case. Both must stay transparent, since StringToKey
    // searches with a string_view.
    std::unordered_map<std::string, int, Str::IHash, Str::IEqual> numbers;
    // Indexed by key number; an empty string marks a number that has no name.
    std::array<std::string, K_LAST + 1> written;

    void Add(std::string name, int number, bool isWritten) {
        if (isWritten)
            written[number] = name;
        // emplace keeps an entry that exists, so of two equal names the one added first decides
        // the number.
        numbers.emplace(name, number);
        // Must come last: the move empties `name`, which the lines above still copy.
        names.emplace_back(std::move(name), number);
    }
};

const KeyNameTables& Tables() {
    // Built at the first call and kept until the program ends, so references into the tables stay
    // valid.
    static const KeyNameTables tables = [] {
        KeyNameTables made;
        for (const NamedKey& key : NAMED_KEYS) {
            made.Add(std::string(key.name), key.number, true);
            if (!key.alias.empty())
                made.Add(std::string(key.alias), key.number, false);
        }
        for (const NumberedKeys& run : NUMBERED_KEYS)
            for (int i = 0; i < run.count; i++)
                made.Add(Str::Format("%s%d", run.prefix, i + 1), run.first + i, true);
        return made;
    }();
    return tables;
}

/// The value of "0x" and hexadecimal digits, or nothing when a digit is wrong or the value leaves the scan codes.
Key ParseScancodeNumber(std::string_view digits) {
    uint32_t value = 0;
    for (char c : digits) {
        const int digit = Str::HexValue(c);
        // Testing the value before it grows by another digit keeps it from overflowing, however
        // long the text is.
        if (digit < 0 || value > Key::MAX_SCANCODE)
            return {};
        // For 0x2c the value is 2, then 2 * 16 + 12 = 44, the space bar.
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return digits.empty() ? Key() : Key::FromScancode(static_cast<int>(value));
}

// Takes the whole name, prefix included. Modifier positions are compared first because they type
// no character. Otherwise the three bytes of "hw:" are cut off, so hw:q becomes q and scan code
// 20. A text that names no US character ends as scan code 0, which is not a valid key.
Key ParsePosition(std::string_view name) {
    for (const ScancodeName& entry : leftRightFunctionKeys)
        if (Str::IsIEqual(name, entry.name))
            return Key::FromScancode(entry.scancode);
    return Key::FromScancode(UsLayoutScancode(ParseCharacter(name.substr(3))));
}

/// The scan code of the key that types `character` now, else its place on a US keyboard.
int CurrentLayoutScancode(int character) {
    // SDL's key code for a printable character is its Unicode value, so the cast is enough. The US
    // fallback lets a Latin letter name a key even under a layout that lacks it.
    const SDL_Scancode scancode = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(character));
    return scancode != SDL_SCANCODE_UNKNOWN ? static_cast<int>(scancode) : UsLayoutScancode(character);
}

/// The UTF-8 bytes of any value up to 0x10FFFF, surrogates included, so that every character key has a name.
std::string EncodeUTF8(int c) {
    std::string out;
    // CharToString has checked the range before; a negative value would take the one-byte branch.
    const auto byte = [&out](int value) { out.push_back(static_cast<char>(value)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        // The lead byte takes the bits above the low six: 0xE9 becomes 0xC3 0xA9.
        byte(0xC0 | c >> 6);
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | c >> 12);
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | c >> 18);
        byte(0x80 | (c >> 12 & 0x3F));
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
    return out;
}

// `number` must come from a valid key number, because it indexes the array directly.
std::string KeynumName(int number) {
    const std::string& name = Tables().written[number];
    if (!name.empty())
        return name;
    Log::Warn("Unknown keynum %d", number);
    return "<UNKNOWN KEYNUM>";
}

// Prefers the readable forms and falls back to hexadecimal: 44 gives hw:SPACE, 225 gives hw:LSHIFT
// and 40, which has neither, gives 0x28. StringToKey accepts all three forms.
std::string PositionName(int scancode) {
    if (const int character = UsLayoutCharacter(scancode))
        return "hw:" + CharToString(character);
    for (const auto& entry : leftRightFunctionKeys)
        if (entry.scancode == scancode)
            return std::string(entry.name);
    return Str::Format("0x%02x", scancode);
}

} // namespace

int ParseCharacter(std::string_view text) {
    for (const SpecialCharacter& special : SPECIAL_CHARACTER_NAMES)
        if (Str::IsIEqual(text, special.name))
            return special.character;
    // A first byte that announces fewer bytes than the text has means several characters. F1 and
    // ENTER thus return 0, which lets StringToKey go on to its other forms.
    if (text.empty() || Str::UTF8Width(text[0]) < text.size())
        return 0;
    const int c = G_UTF8_CodePoint(text);
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

Key StringToKey(std::string_view name) {
    // Comes first, so a lone character or a special name is never looked up among the key numbers.
    // The result is a position, which stays put when the layout changes later.
    if (const int c = ParseCharacter(name))
        return Key::FromScancode(CurrentLayoutScancode(c));
    if (Str::IsIPrefix("0x", name))
        return name.starts_with("0x") ? ParseScancodeNumber(name.substr(2)) : Key();
    if (Str::IsIPrefix("hw:", name))
        return ParsePosition(name);
    if (Str::IsIPrefix("char:", name))
        return Key::FromCharacter(ParseCharacter(name.substr(5)));
    const auto& numbers = Tables().numbers;
    const auto found = numbers.find(name);
    return found == numbers.end() ? Key() : Key::FromKeynum(found->second);
}

std::string KeyToString(Key key) {
    switch (key.kind()) {
    case Key::Kind::CHARACTER: return "char:" + CharToString(key.id());
    case Key::Kind::KEYNUM: return KeynumName(key.id());
    case Key::Kind::SCANCODE: return PositionName(key.id());
    default: return "<INVALID KEY>";
    }
}

std::string CharToString(int codePoint) {
    for (const SpecialCharacter& special : SPECIAL_CHARACTER_NAMES)
        if (codePoint == special.character)
            return std::string(special.name);
    return codePoint < 0 || codePoint > 0x10FFFF ? std::string() : EncodeUTF8(codePoint);
}

int UsLayoutScancode(int character) {
    if (character >= 'A' && character <= 'Z')
        character += 'a' - 'A';
    if (character == ' ')
        return US_LAYOUT_SPACE;
    // The range test comes before the cast to char, which could otherwise fold a larger value onto
    // an ASCII one, as 0x161 onto 'a'. For ';' the index is 47, so the scan code is 51.
    const size_t index = character > 0 && character < 0x80 ? US_LAYOUT_FROM_4.find(static_cast<char>(character))
                                                           : std::string_view::npos;
    return index == std::string_view::npos ? 0 : static_cast<int>(index) + 4;
}

int UsLayoutCharacter(int scancode) {
    if (scancode == US_LAYOUT_SPACE)
        return ' ';
    const int index = scancode - 4;
    // A blank is a filler here, as space was answered above: scan code 40 gives index 36 and
    // returns 0.
    if (index < 0 || index >= static_cast<int>(US_LAYOUT_FROM_4.size()) || US_LAYOUT_FROM_4[index] == ' ')
        return 0;
    return US_LAYOUT_FROM_4[index];
}

// Offers aliases and both names of scan code 230 too, but no char: names, hexadecimal codes or hw:
// names of characters.
void CompleteKeyName(Cmd::CompletionResult& candidates, std::string_view prefix) {
    for (const auto& [name, number] : Tables().names)
        Cmd::AddToCompletion(candidates, prefix, {{name, ""}});
    for (const ScancodeName& entry : leftRightFunctionKeys)
        Cmd::AddToCompletion(candidates, prefix, {{std::string(entry.name), ""}});
}

} // namespace Keyboard

std::string ExtraInfoKeyString(Keyboard::Key key) {
    std::string name = Keyboard::KeyToString(key);
    if (key.kind() != Keyboard::Key::Kind::SCANCODE)
        return name;
    const int typed = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(key.id()));
    // Leaves out control characters such as Enter's, the 0 of an unknown key, and SDL's codes for
    // keys without a character, which lie above Unicode. On a German layout scan code 28 types z
    // where a US one types y, giving "hw:y (z)".
    if (typed < ' ' || typed > 0x10FFFF || typed == Keyboard::UsLayoutCharacter(key.id()))
        return name;
    return Str::Format("%s (%s)", name, Keyboard::CharToString(typed));
}

/*
 * Maps SDL's key codes and scan codes to the engine's keys. A key code follows the layout and
 * becomes a character or a key number through Translate; a scan code is a position and is wrapped
 * as it is. The two results are independent, so a key that has no translation can still be known
 * by its position. With in_keyboardDebug on, a translation also logs both forms.
 */
#include "engine/sys/input/sdl_keys.h"

#include <algorithm>

#include "engine/core/cvar.h"
#include "engine/core/log.h"
#include "engine/sys/input/key_names.h"

namespace {

Cvar::Cvar<bool> in_keyboardDebug("in_keyboardDebug", "log every translated key", Cvar::TEMPORARY, false);

// A row for a key that types no character. Translate searches the rows from the top, so the first
// match counts.
struct SdlKey {
    SDL_Keycode code;
    keyNum_t key;
};

// Codes from ' ' to 0x10FFFE are handled before this table is searched, so a row for one of them
// would have no effect. Left and right modifiers share a key number; the scan code still tells
// them apart. The function keys rely on consecutive numbers from K_F1 on.
constexpr SdlKey SDL_KEYS[] = {
    {SDLK_BACKSPACE, K_BACKSPACE},
    {SDLK_TAB, K_TAB},
    {SDLK_RETURN, K_ENTER},
    {SDLK_ESCAPE, K_ESCAPE},
    {SDLK_CAPSLOCK, K_CAPSLOCK},
    {SDLK_F1, K_F1},
    {SDLK_F2, keyNum_t(K_F1 + 1)},
    {SDLK_F3, keyNum_t(K_F1 + 2)},
    {SDLK_F4, keyNum_t(K_F1 + 3)},
    {SDLK_F5, keyNum_t(K_F1 + 4)},
    {SDLK_F6, keyNum_t(K_F1 + 5)},
    {SDLK_F7, keyNum_t(K_F1 + 6)},
    {SDLK_F8, keyNum_t(K_F1 + 7)},
    {SDLK_F9, keyNum_t(K_F1 + 8)},
    {SDLK_F10, keyNum_t(K_F1 + 9)},
    {SDLK_F11, keyNum_t(K_F1 + 10)},
    {SDLK_F12, keyNum_t(K_F1 + 11)},
    {SDLK_F13, keyNum_t(K_F1 + 12)},
    {SDLK_F14, keyNum_t(K_F1 + 13)},
    {SDLK_F15, K_F15},
    {SDLK_PRINTSCREEN, K_PRINT},
    {SDLK_SCROLLLOCK, K_SCROLLLOCK},
    {SDLK_PAUSE, K_PAUSE},
    {SDLK_INSERT, K_INS},
    {SDLK_HOME, K_HOME},
    {SDLK_PAGEUP, K_PGUP},
    {SDLK_END, K_END},
    {SDLK_PAGEDOWN, K_PGDN},
    {SDLK_RIGHT, K_RIGHTARROW},
    {SDLK_LEFT, K_LEFTARROW},
    {SDLK_DOWN, K_DOWNARROW},
    {SDLK_UP, K_UPARROW},
    {SDLK_NUMLOCKCLEAR, K_KP_NUMLOCK},
    {SDLK_KP_DIVIDE, K_KP_SLASH},
    {SDLK_KP_MULTIPLY, K_KP_STAR},
    {SDLK_KP_MINUS, K_KP_MINUS},
    {SDLK_KP_PLUS, K_KP_PLUS},
    {SDLK_KP_ENTER, K_KP_ENTER},
    {SDLK_KP_1, K_KP_END},
    {SDLK_KP_2, K_KP_DOWNARROW},
    {SDLK_KP_3, K_KP_PGDN},
    {SDLK_KP_4, K_KP_LEFTARROW},
    {SDLK_KP_5, K_KP_5},
    {SDLK_KP_6, K_KP_RIGHTARROW},
    {SDLK_KP_7, K_KP_HOME},
    {SDLK_KP_8, K_KP_UPARROW},
    {SDLK_KP_9, K_KP_PGUP},
    {SDLK_KP_0, K_KP_INS},
    {SDLK_KP_PERIOD, K_KP_DEL},
    {SDLK_APPLICATION, K_COMPOSE},
    {SDLK_POWER, K_POWER},
    {SDLK_HELP, K_HELP},
    {SDLK_MENU, K_MENU},
    {SDLK_UNDO, K_UNDO},
    {SDLK_SYSREQ, K_SYSREQ},
    {SDLK_LCTRL, K_CTRL},
    {SDLK_RCTRL, K_CTRL},
    {SDLK_LSHIFT, K_SHIFT},
    {SDLK_RSHIFT, K_SHIFT},
    {SDLK_LALT, K_ALT},
    {SDLK_RALT, K_ALT},
    {SDLK_LGUI, K_COMMAND},
    {SDLK_RGUI, K_COMMAND},
    {SDLK_MODE, K_MODE},
};

// The first range is the private use area of the basic plane, the second starts with plane 15. The
// upper end is left open because Translate has already limited the code.
bool IsPrivateUse(int code) {
    return (code >= 0xE000 && code <= 0xF8FF) || code >= 0xF0000;
}

Keyboard::Key Translate(SDL_Keycode code) {
    // Must precede the character range: SDL's code for Delete is 127, which would otherwise become
    // a character key.
    if (code == SDLK_DELETE)
        return Keyboard::Key::FromKeynum(K_DEL);
    // Enter, Tab, Escape and Backspace lie below ' ', and SDL's codes for keys without a character
    // lie above Unicode, so both groups go on to the table. Private use codes give the invalid
    // key, as they stand for no agreed character.
    if (code >= ' ' && code <= 0x10FFFE)
        return IsPrivateUse(code) ? Keyboard::Key() : Keyboard::Key::FromCharacter(code);
    const auto* found = std::ranges::find(SDL_KEYS, code, &SdlKey::code);
    return found == std::end(SDL_KEYS) ? Keyboard::Key() : Keyboard::Key::FromKeynum(found->key);
}

// Tested bit by bit, so the words of several modifiers held together appear in this order.
constexpr std::pair<int, std::string_view> MODIFIER_WORDS[] = {
    {KMOD_LSHIFT, "KMOD_LSHIFT "}, {KMOD_RSHIFT, "KMOD_RSHIFT "}, {KMOD_LCTRL, "KMOD_LCTRL "},
    {KMOD_RCTRL, "KMOD_RCTRL "},   {KMOD_LALT, "KMOD_LALT "},     {KMOD_RALT, "KMOD_RALT "},
    {KMOD_LGUI, "KMOD_LGUI "},     {KMOD_RGUI, "KMOD_RGUI "},     {KMOD_NUM, "KMOD_NUM"},
    {KMOD_CAPS, "KMOD_CAPS "},     {KMOD_MODE, "KMOD_MODE "},     {KMOD_RESERVED, "KMOD_RESERVED "},
};

void LogTranslation(const SDL_Keysym& keysym, bool down, Keyboard::Key key) {
    std::string modifiers;
    for (const auto& [bit, word] : MODIFIER_WORDS)
        if (keysym.mod & bit)
            modifiers += word;
    // The sign marks a press or a release. A key code without a translation shows as "<INVALID
    // KEY>" beside its scan code's name, which helps to find a key that can be bound by position
    // alone.
    Log::Notice("%s%c scancode = 0x%03x | SDL name = \"%s\" | keycode bind = %s | scancode bind = %s", modifiers,
                down ? '+' : '-', static_cast<int>(keysym.scancode), SDL_GetKeyName(keysym.sym),
                Keyboard::KeyToString(key), Keyboard::KeyToString(IN_ScancodeKey(keysym.scancode)));
}

} // namespace

Keyboard::Key IN_TranslateSDLToG3Key(const SDL_Keysym& keysym, bool down) {
    const Keyboard::Key key = Translate(keysym.sym);
    if (in_keyboardDebug.Get())
        LogTranslation(keysym, down, key);
    return key;
}

Keyboard::Key IN_ScancodeKey(SDL_Scancode scancode) {
    // SDL's number for an unknown scan code is 0, which gives an invalid key, so callers have to
    // test the result.
    return Keyboard::Key::FromScancode(static_cast<int>(scancode));
}

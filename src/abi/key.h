#pragma once

#include <compare>
#include <functional>

#include "abi/ipc/serialize.h"

/// The keys and buttons that are known by a name and not by a character or a position.
enum keyNum_t : int32_t {
    K_TAB = 9,
    K_ENTER = 13,
    K_ESCAPE = 27,
    K_BACKSPACE = 127,

    K_COMMAND = 128,
    K_CAPSLOCK,
    K_POWER,
    K_PAUSE,
    K_UPARROW,
    K_DOWNARROW,
    K_LEFTARROW,
    K_RIGHTARROW,
    K_ALT,
    K_CTRL,
    K_SHIFT,
    K_INS,
    K_DEL,
    K_PGDN,
    K_PGUP,
    K_HOME,
    K_END,

    K_F1 = 145,
    K_F15 = K_F1 + 14,

    K_KP_HOME = 160,
    K_KP_UPARROW,
    K_KP_PGUP,
    K_KP_LEFTARROW,
    K_KP_5,
    K_KP_RIGHTARROW,
    K_KP_END,
    K_KP_DOWNARROW,
    K_KP_PGDN,
    K_KP_ENTER,
    K_KP_INS,
    K_KP_DEL,
    K_KP_SLASH,
    K_KP_MINUS,
    K_KP_PLUS,
    K_KP_NUMLOCK,
    K_KP_STAR,
    K_KP_EQUALS,

    K_MOUSE1 = 178,
    K_MOUSE2,
    K_MOUSE3,
    K_MOUSE4,
    K_MOUSE5,
    K_MWHEELDOWN,
    K_MWHEELUP,

    K_JOY1 = 185,
    K_JOY32 = K_JOY1 + 31,
    K_AUX1 = 217,
    K_AUX16 = K_AUX1 + 15,

    K_WINDOWS = 329,
    K_COMPOSE,
    K_MODE,
    K_HELP,
    K_PRINT,
    K_SYSREQ,
    K_SCROLLLOCK,
    K_BREAK,
    K_MENU,
    K_EURO,
    K_UNDO,

    K_CONTROLLER_A = 340,
    K_CONTROLLER_B,
    K_CONTROLLER_X,
    K_CONTROLLER_Y,
    K_CONTROLLER_BACK,
    K_CONTROLLER_GUIDE,
    K_CONTROLLER_START,
    K_CONTROLLER_LS,
    K_CONTROLLER_RS,
    K_CONTROLLER_LB,
    K_CONTROLLER_RB,
    K_CONTROLLER_DPAD_UP,
    K_CONTROLLER_DPAD_DOWN,
    K_CONTROLLER_DPAD_LEFT,
    K_CONTROLLER_DPAD_RIGHT,
    K_CONTROLLER_LT,
    K_CONTROLLER_RT,

    K_LAST = K_CONTROLLER_RT,
};
static_assert(K_END == 144 && K_KP_EQUALS == 177 && K_MWHEELUP == 184 && K_UNDO == 339 && K_LAST == 356);

namespace Keyboard {

/// A key of the keyboard, or a button of a mouse, joystick or controller. An id out of range makes the invalid key.
class Key {
public:
    enum class Kind : int32_t { INVALID, CHARACTER, KEYNUM, SCANCODE };

    static constexpr int MAX_SCANCODE = 511;

    constexpr Key() = default;

    /// The key that types a code point in the current layout. ASCII capitals are folded.
    static constexpr Key FromCharacter(int codePoint) {
        const bool privateUse = (codePoint >= 0xE000 && codePoint <= 0xF8FF) || codePoint >= 0xF0000;
        const bool capital = codePoint >= 'A' && codePoint <= 'Z';
        return codePoint < ' ' || privateUse ? Key() : Key(Kind::CHARACTER, codePoint + (capital ? 'a' - 'A' : 0));
    }
    static constexpr Key FromKeynum(int number) {
        return number < 1 || number > K_LAST ? Key() : Key(Kind::KEYNUM, number);
    }
    /// The key at a position, given as its USB HID usage.
    static constexpr Key FromScancode(int scancode) {
        return scancode < 1 || scancode > MAX_SCANCODE ? Key() : Key(Kind::SCANCODE, scancode);
    }

    constexpr Kind kind() const { return kind_; }
    constexpr int id() const { return id_; }
    constexpr bool IsValid() const { return kind_ != Kind::INVALID; }

    constexpr auto operator<=>(const Key&) const = default;
    constexpr bool operator==(const Key&) const = default;
    constexpr bool operator==(keyNum_t number) const { return kind_ == Kind::KEYNUM && id_ == number; }

private:
    constexpr Key(Kind kind, int id) : kind_(kind), id_(id) {}

    Kind kind_ = Kind::INVALID;
    int32_t id_ = 0;
};
static_assert(sizeof(Key) == 8);

} // namespace Keyboard

template <>
struct std::hash<Keyboard::Key> {
    size_t operator()(Keyboard::Key key) const {
        return static_cast<size_t>(key.kind()) << 32 | static_cast<size_t>(key.id());
    }
};

/// The kind, then the id. An unknown kind or an id out of range is read as the invalid key.
template <>
struct Util::SerializeTraits<Keyboard::Key> {
    static void Write(Writer& writer, Keyboard::Key key);
    static Keyboard::Key Read(Reader& reader);
};

#pragma once

#include <array>

#include "abi/key.h"
#include "engine/core/event_queue.h"

// What the input layer queues for the application's event loop.
namespace Sys {

/// The console key was pressed.
class ConsoleKeyEvent final : public EventBase {
public:
    ConsoleKeyEvent() : EventBase(EventType::CONSOLE_KEY) {}
};

/// One press or release, with up to two names of the key: a press lists the translated key first, a release the
/// scan code first. Either may be invalid, not both.
class KeyEvent final : public EventBase {
public:
    KeyEvent(Keyboard::Key first, Keyboard::Key second, bool isDown, bool isRepeat, int msec)
        : EventBase(EventType::KEY), keyIds{first, second}, down(isDown), repeat(isRepeat), time(msec) {}

    const std::array<Keyboard::Key, 2> keyIds;
    const bool down, repeat;
    /// Sys::Milliseconds when it was queued.
    const int time;
};

/// A typed character.
class CharEvent final : public EventBase {
public:
    explicit CharEvent(int codePoint) : EventBase(EventType::CHAR), ch(codePoint) {}

    const int ch;
};

/// Relative motion, in the relative pointer mode.
class MouseEvent final : public EventBase {
public:
    MouseEvent(int deltaX, int deltaY) : EventBase(EventType::MOUSE), dx(deltaX), dy(deltaY) {}

    const int dx, dy;
};

/// The pointer's place in window coordinates, in the two cursor modes.
class MousePosEvent final : public EventBase {
public:
    MousePosEvent(int posX, int posY) : EventBase(EventType::MOUSE_POS), x(posX), y(posY) {}

    const int x, y;
};

/// One of the client's six joystick axes, 0 to 5.
using joystickAxis_t = int;

/// The value of one of the client's joystick axes.
class JoystickEvent final : public EventBase {
public:
    JoystickEvent(joystickAxis_t axisNumber, int axisValue)
        : EventBase(EventType::JOYSTICK), axis(axisNumber), value(axisValue) {}

    const joystickAxis_t axis;
    const int value;
};

/// Whether the game has the input focus.
class FocusEvent final : public EventBase {
public:
    explicit FocusEvent(bool hasFocus) : EventBase(EventType::FOCUS), focus(hasFocus) {}

    const bool focus;
};

} // namespace Sys

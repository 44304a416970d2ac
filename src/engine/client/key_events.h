#pragma once

#include "abi/key.h"
#include "engine/sys/input/events.h"

// Where the input layer's events go: the built-in shortcuts, the console, cgame, then the key bindings. Main thread
// only, from the application's event loop.

/// A press, a repeat or a release of one physical key, with both of its names.
void CL_KeyEvent(const Sys::KeyEvent& event);

/// The shortcuts that work whatever has the keys: COMMAND with f, q or TAB, and SHIFT+ESCAPE. True when the key was
/// one.
bool DetectBuiltInShortcut(Keyboard::Key key);

/// A release: the key is up, its "keyup" line is queued, and cgame hears of it unless the console is open.
void CL_KeyUpEvent(Keyboard::Key key, unsigned time);

/// The console key opens or closes the console, and lets go of every key.
void CL_ConsoleKeyEvent();

/// A typed character goes to the console's input line while it is open or the client is disconnected, and always to
/// cgame.
void CL_CharEvent(int codePoint);

/// The mouse's motion of one pass of the event loop: to cgame while it wants the mouse, else to the view.
void CL_MouseEvent(int dx, int dy);

/// Keeps the value of one of the six joystick axes; another axis number drops the game.
void CL_JoystickEvent(int axis, int value);

#pragma once

#include <SDL.h>

#include "abi/key.h"

/// The key that an SDL key code stands for: a character (capitals folded) or a key number; else the invalid key.
/// `down` only marks the debug line, which "in_keyboardDebug" turns on.
Keyboard::Key IN_TranslateSDLToG3Key(const SDL_Keysym& keysym, bool down);

/// The key of an SDL scan code, valid from 1 to 511.
Keyboard::Key IN_ScancodeKey(SDL_Scancode scancode);

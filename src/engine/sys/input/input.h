#pragma once

#include <SDL.h>

#include "abi/client_state.h"
#include "abi/key.h"

// Keyboard, mouse and window events from SDL, as engine events. Main thread only.

/// Starts input on a window that was just opened. Before SDL video is up it is a fatal error.
void IN_Init(SDL_Window* window);

/// Frees the pointer and forgets the window, which is about to be destroyed.
void IN_Shutdown();

/// Opens the devices again and starts input on the same window, if there is one.
void IN_Restart();

/// Queues what SDL has reported since the last call. `consoleOpen`: the console has the keys, so the game lacks
/// focus.
void IN_Frame(bool consoleOpen);

/// Applies a pointer mode if the window allows it now; a refused mode is not retried.
void IN_SetMouseMode(MouseMode mode);

/// The pointer mode that was applied last.
MouseMode IN_MouseMode();

/// Queues a press or release of a key number. Others are ignored.
void QueueKeyEvent(keyNum_t key, bool down);

/// While set, key, button and motion events are dropped: from the end of cgame's start to the end of the next
/// frame's pacing.
extern bool dropInput;

/// Whether the game had focus at the last IN_Frame. Cleared to have the next frame report it again.
extern bool in_focus;

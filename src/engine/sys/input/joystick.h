#pragma once

#include <SDL.h>

#include <cstdint>

#include "abi/key.h"
#include "engine/sys/input/events.h"

// One joystick, or a game controller when SDL has a mapping for it, read once a frame into key, axis and motion
// events. Main thread only.

/// Opens the device that "in_joystick" and "in_joystickNo" ask for, closing a joystick left open.
void IN_InitJoystick();

/// Closes the controller, the joystick and SDL's joystick subsystem.
void IN_ShutdownJoystick();

/// Queues what changed on the open device since the last call; the controller's sticks every time.
void IN_JoyMove();

/// Queues the value of a controller stick as the client's axis `target`, 0 inside the dead zone.
void IN_GameControllerAxis(SDL_GameControllerAxis axis, Sys::joystickAxis_t target, float scale);

/// Queues the press or release of a trigger's key when that changed. Returns the axis's bit while it is held.
uint32_t IN_GameControllerAxisToButton(SDL_GameControllerAxis axis, keyNum_t key);

#pragma once

#include "engine/client/buttons.h"

/// Turns this frame's buttons, mouse and joystick into the next user command, in the ring of `cl`.
void CL_CreateNewCommand();

/// How much of the time since the last command the button was held, from 0 to 1. Starts the next interval.
float CL_KeyState(buttonState_t& button);

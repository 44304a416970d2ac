#pragma once

/// Lets the screen be drawn from now on.
void SCR_Init();

/// Draws and shows one frame. Does nothing without cgame, or when called while a frame is being drawn.
void SCR_UpdateScreen();

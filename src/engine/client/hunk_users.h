#pragma once

// The client's users of the hunk: the renderer, with the console's fonts and materials, audio and cgame.

/// Starts whichever of them is not running: the renderer first, then audio, then cgame with its menu. Does nothing
/// before the client has started. A renderer that cannot start is fatal.
void CL_StartHunkUsers();

/// Stops the sounds, any HTTP download and cgame, shuts the renderer down but keeps its window, and clears the hunk.
void CL_ShutdownAll();

/// The point size of the console font for a window, from cl_consoleFontSize, which is meant for a 1080-pixel window.
int CL_ConsoleFontSize(int windowWidth, int windowHeight, int size, bool scaling);

#pragma once

enum class SetModeResult {
    SUCCESS,
    RESTART_VIDEO, ///< Stop SDL's video subsystem and call again.
    FAILED,
};

/// Opens the window and the context that the settings ask for, or the best that can be had, and records them in
/// glConfig and glConfig2. No OpenGL at all, or too old a one, is fatal.
SetModeResult GLimp_StartDriverAndSetMode(int mode, bool fullscreen, bool bordered);

/// Swaps every |interval| vertical blanks (0: at once; negative: adaptive), or as near to that as the driver allows.
void SetSwapInterval(int interval);

/// Applies changes of r_swapInterval, r_fullscreen and r_noBorder to the open window. For the end of a frame.
void GLimp_ApplyWindowSettings();

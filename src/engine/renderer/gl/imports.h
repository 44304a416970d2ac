#pragma once

#include "common/bytes.h"

struct SDL_Window;

/// What the renderer needs from the layers that it may not include. A hook left null is not called.
struct refimport_t {
    /// Starts input on the window that was just opened.
    void (*IN_Init)(SDL_Window* window) = nullptr;

    /// Stops input before the window is destroyed.
    void (*IN_Shutdown)() = nullptr;

    // Needed only by a caller of RE_TakeVideoFrame. They are called on the thread that draws.
    bool (*CL_VideoRecording)() = nullptr;
    void (*CL_WriteAVIVideoFrame)(ByteSpan frame) = nullptr;
};

extern refimport_t ri;

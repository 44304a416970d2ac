#pragma once

struct SDL_Window;

/// What the renderer needs from the layers that it may not include. Every entry must be set.
struct refimport_t {
    /// Starts input on the window that was just opened.
    void (*IN_Init)(SDL_Window* window);

    /// Stops input before the window is destroyed.
    void (*IN_Shutdown)();
};

extern refimport_t ri;

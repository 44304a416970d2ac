#pragma once

#include <string_view>

#include "engine/sys/window/context_choice.h"
#include "engine/sys/window/video_modes.h"

// The game's one window and its one OpenGL context. Main thread only, unless a function says otherwise.

struct SDL_Window;

/// What the renderer's settings ask of the window.
struct WindowRequest {
    VideoSize size;
    int displayIndex = 0;
    bool fullscreen = false;
    bool bordered = false;
    bool centred = false;
    bool resizable = false;
    bool allowSoftware = false;
    bool debugContext = false;
};

/// Null while there is no window.
SDL_Window* GLimp_Window();

/// Leaves a hidden window that suits the configuration, reusing the present one if it can. False when none can be made.
bool GLimp_RecreateWindowWhenChange(const WindowRequest& request, const glConfiguration& configuration);

/// Replaces the context by a new one of the window's configuration, and makes it current.
bool GLimp_CreateContext();

/// Both of the above, with messages that call the configuration by the label.
bool CreateWindowAndContext(const WindowRequest& request, std::string_view label, const glConfiguration& configuration);

void GLimp_DestroyWindowIfExists();

/// The colour bits that the context really has: 24 or 16.
int GLimp_ColorBits();

void GLimp_ShowWindow();
void GLimp_Minimize();
void GLimp_SetBordered(bool bordered);

/// Warns and returns false when SDL cannot switch the open window.
bool GLimp_SetFullscreen(bool fullscreen);

/// Makes the context current on the calling thread, whichever that is. No other thread may hold it.
void GLimp_TakeContext();

/// Leaves the calling thread without a context.
void GLimp_ReleaseContext();

/// Presents the back buffer. For the thread that holds the context.
void GLimp_SwapBuffers();

/// Deletes the context if the calling thread holds it, which lets the driver finish its drawing. For an exit that would
/// otherwise leave the context to the closing of the display: some drivers free its images there while their own
/// threads still draw into them.
void GLimp_DeleteContextForExit();

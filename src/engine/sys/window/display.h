#pragma once

#include <string>

#include "engine/sys/window/video_modes.h"

struct SDL_Window;

/// Starts SDL's video subsystem unless it runs, and returns the name of its driver. Failure is fatal.
std::string GLimp_StartVideo();

/// Stops the video subsystem. The window must be gone.
void GLimp_StopVideo();

/// At least 1: having no display is fatal.
int GLimp_CountDisplays();

struct DesktopMode {
    VideoSize size; ///< 0x0 when it cannot be read.
    float aspect;
};

DesktopMode GLimp_ReadDesktopMode(int displayIndex);

/// The sizes that the window's display offers at its pixel format and refresh rate; empty when there is no such list.
std::string GLimp_ListDisplayModes(SDL_Window* window, float displayAspect);

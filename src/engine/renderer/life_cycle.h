#pragma once

#include "engine/renderer/gl/config.h"

/// Starts the renderer, opening a window unless the last shutdown kept one, and copies out its configuration.
/// False when no window can be opened; RE_Shutdown must still follow.
bool RE_BeginRegistration(glconfig_t& config, glconfig2_t& config2);

/// Does the work that waits until a map's resources are all registered.
void RE_EndRegistration();

/// Frees everything that was registered. Unless the window is destroyed, the context, the programs and the render
/// thread stay for the next start. It also cleans up after a start that failed or dropped.
void RE_Shutdown(bool destroyWindow);

#pragma once

#include "engine/filesystem/handles.h"

/// Registers the commands that save the configuration under a name of the user's choice.
void Com_RegisterConfigCommands();

/// Rewrites the configuration files that are out of date, "keybindings.cfg" at most once a second unless `quitting`.
/// Does nothing until the engine is fully initialised.
void Com_WriteChangedConfigs(bool quitting = false);

/// Writes one "seta" line for each archived cvar.
void Cvar_WriteVariables(fileHandle_t file);

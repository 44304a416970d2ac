#pragma once

#include <string>

#include "engine/core/cvar.h"

// The client's cvars that other rooms of the client read or set.

/// The demo being recorded, for the player to see. Only the recorder sets them.
extern Cvar::Cvar<bool> demo_status_isrecording;
extern Cvar::Cvar<std::string> demo_status_filename;

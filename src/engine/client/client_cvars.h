#pragma once

#include <string>

#include "engine/core/cvar.h"

// The client's cvars that other rooms of the client read or set.

/// The demo being recorded, for the player to see. Only the recorder sets them.
extern Cvar::Cvar<bool> demo_status_isrecording;
extern Cvar::Cvar<std::string> demo_status_filename;

/// Where rcon commands go (empty for the current server), their password, and how secure the protocol must be.
extern Cvar::Cvar<std::string> rcon_client_destination;
extern Cvar::Cvar<std::string> rcon_client_password;
extern Cvar::Range<Cvar::Cvar<int>> rcon_client_secure;

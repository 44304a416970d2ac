#pragma once

#include "common/command_args.h"
#include "engine/network/address.h"

// The server's remote console. Main thread only.

/// Handles an "rcon" or "srcon" request: runs its command if it is allowed, and sends the output back.
void SV_RemoteCommand(const netadr_t& from, const Cmd::Args& request);

/// Answers "rconinfo" with the security that the server asks for.
void SV_RconInfo(const netadr_t& from);

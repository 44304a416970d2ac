#pragma once

#include <string_view>

#include "engine/network/address.h"
#include "engine/network/rcon_message.h"

// The client of the remote console: the commands "rcon" and "rconDiscover". Main thread only.

/// The current server while connected, else the address in `rcon.client.destination` (port 27960 if it names none).
netadr_t CL_RconDestinationAddress();

/// Checks a message and sends it to its remote address.
void CL_RconSend(const Rcon::Message& message);

/// A challenge from `from` outside the handshake: it releases the oldest message that waits for that server.
void CL_RconChallengeResponse(const netadr_t& from, std::string_view challenge);

/// Takes the "secure" level of an "rconInfoResponse" info string from the rcon destination.
void CL_RconInfoResponse(const netadr_t& from, std::string_view info);

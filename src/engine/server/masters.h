#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/network/address.h"

// The master servers that a public server announces itself to. Main thread only.

/// Keeps the five masters' look-ups in step with their cvars and with `netMask`, the value of "net_enabled"; 0 stops
/// them all.
void SV_ResolveMasterServers(int netMask);

/// Sends the heartbeats that are due, with the game name that tells whether the server lives.
void SV_MasterHeartbeat(std::string_view gameName);

/// Makes the next frame send heartbeats to every master whose address is known.
void SV_ResetHeartbeats();

/// Notes the challenge of a "getinfo" from `from`. If it comes from a master that asked before over the other family,
/// returns that earlier challenge, which links the two answers.
std::optional<std::string> SV_PairMasterChallenge(const netadr_t& from, std::string_view challenge);

/// The game names of the heartbeats.
inline constexpr std::string_view HEARTBEAT_GAME = "Graventhorpe";
inline constexpr std::string_view HEARTBEAT_DEAD = "Graventhorpe-dead";

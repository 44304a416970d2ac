#pragma once

#include <span>
#include <string>

#include "abi/entity_state.h"
#include "engine/network/message.h"

/// Writes a game state from svc_gamestate to the client number after its svc_EOF: the non-empty config strings by
/// index, then the baselines of every entity but number 0, each coded against an all-zero state. The server sends it to
/// a client that enters a map, and a demo begins with it.
void MSG_WriteGameState(msg_t& msg, int serverCommandSequence, std::span<const std::string> configStrings,
                        std::span<const entityState_t> baselines, int clientNum);

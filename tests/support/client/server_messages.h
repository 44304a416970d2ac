#pragma once

#include <string>
#include <utility>
#include <vector>

#include "abi/entity_state.h"
#include "abi/player_state.h"
#include "engine/network/message.h"

// Messages as a server writes them, for the client to parse.
namespace Testing {

/// A small description of the player state, with the command time where the client looks for it.
void InstallPlayerStateTable();

/// Starts a message with the acknowledgement of our reliable commands.
void BeginServerMessage(msg_t& msg, int reliableAcknowledge = 0);

void WriteGameState(msg_t& msg, int serverCommandSequence,
                    const std::vector<std::pair<int, std::string>>& configStrings,
                    const std::vector<entityState_t>& baselines = {}, int clientNum = 0);

void WriteServerCommand(msg_t& msg, int number, std::string_view text);

/// What a snapshot holds. Entities are in increasing number.
struct SnapshotContent {
    int serverTime = 0;
    OpaquePlayerState ps{};
    std::vector<entityState_t> entities;
};

/// Codes `to` against `from`, a snapshot sent `delta` messages ago, or as a full frame when `from` is null. An entity
/// of `from` that `to` lacks is removed; one that `from` lacks is coded against `baselines`.
void WriteSnapshot(msg_t& msg, int delta, const SnapshotContent* from, const SnapshotContent& to,
                   const std::vector<entityState_t>& baselines = {});

/// Appends `count` bits as they are, then the code that stands for no byte, which reads as 256.
void WriteNoByteCode(msg_t& msg, uint32_t bits, int count);

/// Parses the message as the client does the one of this sequence number.
void ParseAsServerMessage(msg_t& msg, int sequence);

} // namespace Testing

#pragma once

#include "abi/entity_state.h"
#include "abi/game_limits.h"
#include "abi/ipc/serialize.h"
#include "abi/player_state.h"

/// The world at one moment of the server's time, as cgame gets it.
struct snapshot_t {
    int32_t flags; ///< Bits of snapshotFlags_t.
    int32_t ping;
    int32_t serverTime;
    std::array<uint8_t, MAX_MAP_AREA_BYTES> areaMask; ///< Ready for refdef_t.
    OpaquePlayerState playerState;
    std::vector<entityState_t> entities; ///< In the order of their numbers.
    /// Each is handed over once, with the first snapshot that is fetched after it came.
    std::vector<std::string> serverCommands;
};

template <>
struct Util::SerializeTraits<snapshot_t>
    : Fields<&snapshot_t::flags, &snapshot_t::ping, &snapshot_t::serverTime, &snapshot_t::areaMask,
             &snapshot_t::playerState, &snapshot_t::entities, &snapshot_t::serverCommands> {};

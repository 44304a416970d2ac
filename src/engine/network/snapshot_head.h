#pragma once

#include <cstdint>
#include <span>

#include "engine/network/message.h"

/// What a snapshot says before its player state.
struct SnapshotHead {
    int serverTime;
    /// How many messages back its base was sent, 0 for none.
    int deltaNum;
    /// Bits of snapshotFlags_t.
    int flags;
    /// One bit per area; a set bit marks an area that the viewer's does not join.
    std::span<const uint8_t> areaBits;
};

/// Writes svc_snapshot and the head that follows it, all in one run of stored bits.
void MSG_WriteSnapshotHead(msg_t& msg, const SnapshotHead& head);

/*
 * Writes the head of a snapshot in fixed widths through a single bit writer.
 */
#include "engine/network/snapshot_head.h"

#include "engine/network/protocol.h"

void MSG_WriteSnapshotHead(msg_t& msg, const SnapshotHead& head) {
    MessageBits out(msg);
    out.Write(svc_snapshot, 8);
    out.Write(head.serverTime, 32);
    out.Write(head.deltaNum, 8);
    out.Write(head.flags, 8);
    // An 8-bit count can express at most 255 area bytes.
    out.Write(static_cast<uint32_t>(head.areaBits.size()), 8);
    for (uint8_t byte : head.areaBits)
        out.Write(byte, 8);
}

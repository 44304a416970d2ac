#include "engine/client/snapshot_message.h"

#include <algorithm>

#include "common/errors.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/demo_record.h"
#include "engine/core/log.h"
#include "engine/network/delta.h"

namespace {

void ShowNet(const msg_t& msg, std::string_view what) {
    if (cl_shownet->intValue >= 2)
        Log::Notice("%3i:%s", msg.readcount - 1, what);
}

/// Reads one entity's changes; a removed one is left out of the frame.
void CL_DeltaEntity(msg_t& msg, clSnapshot_t& frame, int number, const entityState_t& old) {
    entityState_t state;
    MSG_ReadDeltaEntity(msg, old, state, number);
    if (state.number != ENTITYNUM_NONE)
        frame.entities.push_back(state);
}

/// Merges the entities that the message names, in increasing number, into those of `old`.
void ParsePacketEntities(msg_t& msg, const clSnapshot_t* old, clSnapshot_t& frame) {
    // Only a hint, and the server's to give.
    const int announced = MSG_ReadShort(msg);
    frame.entities.reserve(std::clamp(announced, 0, MAX_GENTITIES - 1));

    const std::vector<entityState_t> none;
    const std::vector<entityState_t>& oldEntities = old ? old->entities : none;
    size_t oldIndex = 0;
    auto oldNumber = [&] { return oldIndex < oldEntities.size() ? oldEntities[oldIndex].number : MAX_GENTITIES; };

    for (int previous = -1;;) {
        // Junk can decode beyond 13 bits, and such a number would index past the baselines.
        const int number = MSG_ReadBits(msg, GENTITYNUM_BITS);
        if (msg.RanOut())
            Sys::Drop("CL_ParsePacketEntities: Unexpected end of message");
        if (number > ENTITYNUM_NONE)
            Sys::Drop("CL_ParsePacketEntities: Entity number %i out of range", number);
        if (number == ENTITYNUM_NONE)
            break;
        // Numbers in order keep the list sorted and no longer than the entities that exist; a list that repeats them
        // would grow with every snapshot coded against the one before.
        if (number <= previous)
            Sys::Drop("CL_ParsePacketEntities: Entity number %i out of order", number);
        previous = number;

        for (; oldNumber() < number; oldIndex++)
            frame.entities.push_back(oldEntities[oldIndex]);
        if (oldNumber() == number)
            CL_DeltaEntity(msg, frame, number, oldEntities[oldIndex++]);
        else
            CL_DeltaEntity(msg, frame, number, cl.entityBaselines[number]);
    }
    frame.entities.insert(frame.entities.end(), oldEntities.begin() + static_cast<long>(oldIndex), oldEntities.end());
}

/// The snapshot that `frame` is coded against, or null for a full frame. Marks `frame` invalid if that one is lost.
const clSnapshot_t* FindDeltaSource(clSnapshot_t& frame) {
    if (frame.deltaNum <= 0) {
        frame.valid = true;
        if (clc.demorecording)
            clc.demowaiting = false;
        else if (cl_autorecord->intValue && !clc.demoplaying)
            CL_Record("");
        return nullptr;
    }

    const clSnapshot_t& old = cl.snapshots[frame.deltaNum];
    if (!old.valid)
        Log::Notice("Delta from invalid frame (not supposed to happen!).");
    else if (old.messageNum != frame.deltaNum)
        Log::Debug("Delta frame too old.");
    else
        frame.valid = true;
    return &old;
}

void ReadAreaMask(msg_t& msg, clSnapshot_t& frame) {
    const int length = MSG_ReadByte(msg);
    if (length > static_cast<int>(frame.areamask.size()))
        Sys::Drop("CL_ParseSnapshot: Invalid size %d for areamask.", length);
    if (length > 0)
        MSG_ReadData(msg, std::span(frame.areamask).first(length));
}

/// The snapshots that fell between the last one and this are lost.
void InvalidateSkipped(long long messageNum) {
    long long first = static_cast<long long>(cl.snap.messageNum) + 1;
    first = std::max(first, messageNum - (SNAPSHOTS_KEPT - 1));
    for (long long number = first; number < messageNum; number++)
        cl.snapshots[number].valid = false;
}

/// The time since we sent the first packet whose commands the snapshot has seen.
int MeasurePing(const clSnapshot_t& snap) {
    const long long sequence = clc.netchan.outgoingSequence;
    for (int i = 0; i < PACKETS_KEPT; i++) {
        const SentPacket& packet = cl.outPackets[sequence - 1 - i];
        if (snap.ps.commandTime >= packet.serverTime)
            return cls.realtime - packet.realtime;
    }
    return 999;
}

} // namespace

void CL_ParseSnapshot(msg_t& msg) {
    clSnapshot_t frame;
    frame.serverCommandNum = clc.serverCommandSequence;
    frame.serverTime = MSG_ReadLong(msg);
    frame.messageNum = clc.serverMessageSequence;
    const int delta = MSG_ReadByte(msg);
    // Numbers wrap as the channel's do; a demo can hold any.
    frame.deltaNum = delta == 0 ? -1 : static_cast<int>(static_cast<uint32_t>(frame.messageNum) - delta);
    frame.snapFlags = MSG_ReadByte(msg);

    const clSnapshot_t* old = FindDeltaSource(frame);
    ReadAreaMask(msg, frame);
    ShowNet(msg, "playerstate");
    MSG_ReadDeltaPlayerstate(msg, old ? &old->ps : nullptr, frame.ps);
    ShowNet(msg, "packet entities");
    ParsePacketEntities(msg, old, frame);

    if (!frame.valid)
        return;

    InvalidateSkipped(frame.messageNum);
    cl.snap = std::move(frame);
    cl.snap.ping = MeasurePing(cl.snap);
    cl.snapshots[cl.snap.messageNum] = cl.snap;
    if (cl_shownet->intValue == 3)
        Log::Notice("   snapshot:%i  delta:%i  ping:%i", cl.snap.messageNum, cl.snap.deltaNum, cl.snap.ping);
    cl.newSnapshots = true;
}

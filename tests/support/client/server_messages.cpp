/*
 * Builds server messages piece by piece in a msg_t and hands them to the client's real parser. A
 * message starts with BeginServerMessage, goes on with game state, commands or snapshots, and ends
 * in ParseAsServerMessage. The order of the writes is the wire format, so it must match what the
 * parser reads. Snapshots are coded as differences, so the caller passes the same earlier snapshot
 * and baselines that the client holds.
 */
#include "support/client/server_messages.h"

#include "engine/client/clc.h"
#include "engine/client/server_message.h"
#include "engine/network/delta.h"
#include "engine/network/message_code.h"

namespace Testing {

void InstallPlayerStateTable() {
    MSG_InitNetcodeTables({{"origin", 0, 0}, {"viewHeight", 80, -8}, {"commandTime", 112, 32}}, 600);
}

void BeginServerMessage(msg_t& msg, int reliableAcknowledge) {
    MSG_WriteLong(msg, reliableAcknowledge);
}

void WriteGameState(msg_t& msg, int serverCommandSequence,
                    const std::vector<std::pair<int, std::string>>& configStrings,
                    const std::vector<entityState_t>& baselines, int clientNum) {
    MSG_WriteByte(msg, svc_gamestate);
    MSG_WriteLong(msg, serverCommandSequence);
    for (const auto& [index, text] : configStrings) {
        MSG_WriteByte(msg, svc_configstring);
        MSG_WriteShort(msg, index);
        MSG_WriteBigString(msg, text);
    }
    // Baselines have nothing earlier to differ from, so each is coded against an all-zero entity.
    const entityState_t none{};
    for (const entityState_t& baseline : baselines) {
        MSG_WriteByte(msg, svc_baseline);
        MSG_WriteDeltaEntity(msg, &none, &baseline, true);
    }
    // Closes the list of config strings and baselines; the client number comes after it.
    MSG_WriteByte(msg, svc_EOF);
    MSG_WriteLong(msg, clientNum);
}

void WriteServerCommand(msg_t& msg, int number, std::string_view text) {
    MSG_WriteByte(msg, svc_serverCommand);
    MSG_WriteLong(msg, number);
    MSG_WriteString(msg, text);
}

namespace {

const entityState_t* Find(const std::vector<entityState_t>& entities, int number) {
    for (const entityState_t& entity : entities)
        if (entity.number == number)
            return &entity;
    return nullptr;
}

void WriteEntities(msg_t& msg, const SnapshotContent* from, const SnapshotContent& to,
                   const std::vector<entityState_t>& baselines) {
    const std::vector<entityState_t> none;
    const std::vector<entityState_t>& old = from ? from->entities : none;
    const entityState_t blank{};
    MSG_WriteShort(msg, static_cast<int>(to.entities.size()));
    // Going through the numbers rather than the vectors writes the entities in increasing order.
    // With 1 and 2 in `from` and 2 and 3 in `to`, 1 is written with a null `after`, which removes
    // it, 2 as a change, and 3 as new.
    for (int number = 0; number < ENTITYNUM_NONE; number++) {
        const entityState_t* before = Find(old, number);
        const entityState_t* after = Find(to.entities, number);
        if (before)
            MSG_WriteDeltaEntity(msg, before, after, false);
        else if (after) {
            const entityState_t* baseline = Find(baselines, number);
            // Forced, so that a new entity is written even when it equals its baseline.
            MSG_WriteDeltaEntity(msg, baseline ? baseline : &blank, after, true);
        }
    }
    // The number that no entity has ends the list.
    MSG_WriteBits(msg, ENTITYNUM_NONE, GENTITYNUM_BITS);
}

} // namespace

void WriteSnapshot(msg_t& msg, int delta, const SnapshotContent* from, const SnapshotContent& to,
                   const std::vector<entityState_t>& baselines) {
    MSG_WriteByte(msg, svc_snapshot);
    MSG_WriteLong(msg, to.serverTime);
    // 0 marks a full frame, whatever `delta` says.
    MSG_WriteByte(msg, from ? delta : 0);
    MSG_WriteByte(msg, 0);
    MSG_WriteByte(msg, 1);
    MSG_WriteByte(msg, 0xFF);
    MSG_WriteDeltaPlayerstate(msg, from ? &from->ps : nullptr, to.ps);
    WriteEntities(msg, from, to, baselines);
}

// Works on the buffer directly, the lowest bit first: `bits` of 6 with a `count` of 3 puts 0, 1,
// 1. With msg.bit at 10, the next bit lands in byte 1 under the mask 4.
void WriteNoByteCode(msg_t& msg, uint32_t bits, int count) {
    auto put = [&](bool bit) {
        std::byte& at = msg.data[msg.bit >> 3];
        // The first bit of a byte clears it, since the bits are only ORed in.
        if ((msg.bit & 7) == 0)
            at = std::byte{};
        at |= std::byte(bit << (msg.bit & 7));
        msg.bit++;
        msg.cursize = (msg.bit >> 3) + 1;
    };
    for (int i = 0; i < count; i++)
        put(bits >> i & 1);
    // Byte values end at 255, so entry 256 is the code for none of them.
    const HuffmanCode code = MESSAGE_CODES[256];
    for (int i = 0; i < code.length; i++)
        put(code.bits >> i & 1);
}

void ParseAsServerMessage(msg_t& msg, int sequence) {
    // The number is not part of the message; it goes into the client's global state, before the
    // parse.
    clc.serverMessageSequence = sequence;
    MSG_BeginReading(msg);
    CL_ParseServerMessage(msg);
}

} // namespace Testing

// A sequence of messages from a server, each a 16-bit length and its bytes, parsed one after the other as the client
// does, so that later ones meet the state that earlier ones left. A drop ends the connection, and the next message
// finds the client afresh.

#include "support/client/server_messages.h"
#include "common/errors.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/core/frame_state.h"
#include "fuzz/harness/fuzz.h"
#include "support/core/log_capture.h"

namespace {

/// The paks of a local server count as loaded, so that no file system is needed.
const bool ready = (Com_RegisterFrameCvars(), Cvar_Set("sv_running", "1"), Testing::DiscardLog(), true);

void Reset() {
    CL_ClearConnection();
    CL_ClearState();
}

void CheckRecords() {
    const int unacknowledged = clc.reliableSequence - clc.reliableAcknowledge;
    Fuzz::Check(unacknowledged >= 0 && unacknowledged <= MAX_RELIABLE_COMMANDS);
    int previous = -1;
    for (const entityState_t& entity : cl.snap.entities) {
        Fuzz::Check(entity.number > previous && entity.number < ENTITYNUM_NONE);
        previous = entity.number;
    }
    Fuzz::Check(cl.snap.messageNum == 0 || cl.snapshots[cl.snap.messageNum].messageNum == cl.snap.messageNum);
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    Testing::InstallPlayerStateTable();
    Reset();
    ByteReader reader(input);
    for (int sequence = 1; reader.Remaining() >= 2; sequence++) {
        MessageBuffer msg(reader.Take(reader.Read<uint16_t>()));
        try {
            Testing::ParseAsServerMessage(msg, sequence);
            CheckRecords();
        } catch (const Sys::DropErr&) {
            Reset();
        }
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    Testing::InstallPlayerStateTable();
    const entityState_t door{.number = 12, .origin = {1, 2, 3}, .modelindex = 2};
    Testing::SnapshotContent first{.serverTime = 100, .entities = {{.number = 1}, door}};
    first.ps.commandTime = 90;
    Testing::SnapshotContent second = first;
    second.serverTime = 150;
    second.entities = {{.number = 3, .eType = 2}, {.number = 12, .origin = {4, 2, 3}, .modelindex = 2}};

    ByteWriter seed;
    auto add = [&](auto&& write) {
        MessageBuffer msg;
        Testing::BeginServerMessage(msg);
        write(msg);
        seed.Write(static_cast<uint16_t>(msg.cursize));
        seed.Append(msg.Content());
    };
    add([&](msg_t& msg) {
        Testing::WriteGameState(msg, 0, {{0, R"(\mapname\yard)"}, {1, R"(\sv_serverid\3\g_gravity\800)"}}, {door}, 0);
    });
    add([&](msg_t& msg) {
        Testing::WriteServerCommand(msg, 1, "cs 5 \"x\"");
        Testing::WriteSnapshot(msg, 0, nullptr, first, {door});
    });
    add([&](msg_t& msg) { Testing::WriteSnapshot(msg, 1, &first, second, {door}); });
    add([&](msg_t& msg) {
        MSG_WriteByte(msg, svc_download);
        MSG_WriteShort(msg, 0);
        MSG_WriteLong(msg, 10);
        MSG_WriteShort(msg, 2);
        MSG_WriteShort(msg, 0x4B50);
        MSG_WriteByte(msg, svc_nop);
        MSG_WriteByte(msg, svc_EOF);
    });
    return {seed.Finish()};
}

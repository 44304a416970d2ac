// A demo file: a sequence of messages from a server, each with its sequence number and length, read by the demo's
// reader and parsed one after the other as the client does, so that later ones meet the state that earlier ones left.
// A drop ends the connection, and the next message finds the client afresh. The demo ends as playback would.

#include "support/client/server_messages.h"
#include "common/errors.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/demo_file.h"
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
    const DemoSource source = [&](std::span<std::byte> out) {
        const ByteSpan taken = reader.Take(std::min(out.size(), reader.Remaining()));
        std::copy(taken.begin(), taken.end(), out.begin());
        return taken.size();
    };
    for (;;) {
        MessageBuffer msg;
        int32_t sequence = 0;
        try {
            if (CL_ReadDemoRecord(source, sequence, msg) != DemoRecord::MESSAGE)
                return;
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

    // The header as a recording writes it, from the game state that the client has parsed.
    Reset();
    MessageBuffer gameState;
    Testing::BeginServerMessage(gameState);
    Testing::WriteGameState(gameState, 0, {{0, R"(\mapname\yard)"}, {1, R"(\sv_serverid\3\g_gravity\800)"}}, {door}, 0);
    Testing::ParseAsServerMessage(gameState, 0);
    MessageBuffer header;
    CL_WriteDemoHeader(header);
    Reset();

    ByteWriter seed;
    seed.Append(CL_DemoRecord(0, header.Content()));
    int sequence = 1;
    auto add = [&](auto&& write) {
        MessageBuffer msg;
        Testing::BeginServerMessage(msg);
        write(msg);
        seed.Append(CL_DemoRecord(sequence++, msg.Content()));
    };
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
    seed.Append(CL_DemoEndMark());
    return {seed.Finish()};
}

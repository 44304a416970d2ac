/*
 * Decodes a server message: first the acknowledgement of our commands, then operations, each a
 * byte that selects its reader, until svc_EOF or the end of the data. The readers store straight
 * into cl and clc, so what was read before a drop stays there. A gamestate clears cl before it
 * refills it, and sets the number against which later server commands are judged new or repeated.
 */
#include "engine/client/server_message.h"

#include <array>

#include "common/errors.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/downloads.h"
#include "engine/client/snapshot_message.h"
#include "engine/client/system_info.h"
#include "engine/core/log.h"
#include "engine/network/delta.h"

namespace {

// Indexed by the operation's value, so the order must follow the svc_ constants, with svc_EOF
// last.
constexpr std::array<const char*, svc_EOF + 1> svc_strings = {
    "svc_bad",           "svc_nop",      "svc_gamestate", "svc_configstring", "svc_baseline",
    "svc_serverCommand", "svc_download", "svc_snapshot",  "svc_EOF",
};

void ShowNet(const msg_t& msg, std::string_view what) {
    if (cl_shownet->intValue >= 2)
        Log::Notice("%3i:%s", msg.readcount - 1, what);
}

void ShowOperation(const msg_t& msg, int operation) {
    if (cl_shownet->intValue < 2)
        return;
    if (operation >= 0 && operation < static_cast<int>(svc_strings.size()))
        ShowNet(msg, svc_strings[operation]);
    else
        Log::Notice("%3i:BAD CMD %i", msg.readcount - 1, operation);
}

// The readers do not test each value; this check after them ends the message before another
// operation runs on data that is not there.
void RequireUnread(const msg_t& msg) {
    if (msg.RanOut())
        Sys::Drop("CL_ParseServerMessage: read past end of server message");
}

/// What the server has of our reliable commands. It can neither be ahead of what we sent, nor so far behind that the
/// commands in between are gone.
void ReadAcknowledgement(msg_t& msg) {
    const long long acknowledged = MSG_ReadLong(msg);
    const long long sequence = clc.reliableSequence;
    // With a limit of 64 and sequence 100, 36 to 100 are accepted, while 35 or 101 counts as
    // everything acknowledged. The comparison is in long long, so no number from the server can
    // overflow it.
    if (acknowledged < sequence - MAX_RELIABLE_COMMANDS || acknowledged > sequence)
        clc.reliableAcknowledge = clc.reliableSequence;
    else
        clc.reliableAcknowledge = static_cast<int>(acknowledged);
}

void ReadConfigString(msg_t& msg) {
    const int index = MSG_ReadShort(msg);
    if (index < 0 || index >= MAX_CONFIGSTRINGS)
        Sys::Drop("configstring > MAX_CONFIGSTRINGS");
    cl.gameState[index] = MSG_ReadBigString(msg);
}

void ReadBaseline(msg_t& msg) {
    const int number = MSG_ReadBits(msg, GENTITYNUM_BITS);
    if (number < 0 || number >= MAX_GENTITIES)
        Sys::Drop("Baseline number out of range: %i", number);
    // Baselines are coded against an empty state. Snapshots later use them for entities that the
    // older snapshot lacks.
    MSG_ReadDeltaEntity(msg, entityState_t{}, cl.entityBaselines[number], number);
}

/// Starts the map afresh: its config strings, the baselines of its entities and our number.
void ParseGamestate(msg_t& msg) {
    downloadHooks.closeConsole();
    clc.connectPacketCount = 0;
    // This must come before the loop, as it rebuilds all of cl, including the config strings and
    // baselines read below.
    CL_ClearState();
    clc.serverCommandSequence = MSG_ReadLong(msg);

    for (;;) {
        switch (MSG_ReadByte(msg)) {
        case svc_configstring: ReadConfigString(msg); break;
        case svc_baseline: ReadBaseline(msg); break;
        case svc_EOF:
            clc.clientNum = MSG_ReadLong(msg);
            // The system info is one of the config strings, so it can be applied only once all are
            // in.
            CL_SystemInfoChanged();
            CL_InitDownloads();
            return;
        default: Sys::Drop("CL_ParseGamestate: bad command byte");
        }
    }
}

/// A server command comes in every message until we acknowledge it, so a number that is not new is a repeat.
void ParseCommandString(msg_t& msg) {
    const int number = MSG_ReadLong(msg);
    // Read even for a repeat, because the next operation starts after the text.
    std::string text = MSG_ReadString(msg);
    if (number <= clc.serverCommandSequence)
        return;
    clc.serverCommandSequence = number;
    clc.serverCommands[number] = std::move(text);
}

} // namespace

void CL_ParseServerMessage(msg_t& msg) {
    if (cl_shownet->intValue == 1)
        Log::Notice("%i ", msg.cursize);
    else if (cl_shownet->intValue >= 2)
        Log::Notice("------------------");

    MSG_Bitstream(msg);
    ReadAcknowledgement(msg);
    RequireUnread(msg);

    for (;;) {
        const int operation = MSG_ReadByte(msg);
        // Running out between two operations is a normal end; running out inside one drops.
        if (msg.RanOut() || operation == svc_EOF) {
            ShowNet(msg, "END OF MESSAGE");
            return;
        }
        ShowOperation(msg, operation);

        switch (operation) {
        case svc_nop: break;
        case svc_gamestate: ParseGamestate(msg); break;
        case svc_serverCommand: ParseCommandString(msg); break;
        case svc_download: CL_ParseDownload(msg); break;
        case svc_snapshot: CL_ParseSnapshot(msg); break;
        default: Sys::Drop("CL_ParseServerMessage: Illegible server message %d", operation);
        }
        RequireUnread(msg);
    }
}

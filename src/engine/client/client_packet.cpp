/*
 * Builds and sends the client's packet: a header of three numbers, the reliable commands still
 * unacknowledged, then recent user commands. Loss is met by repetition, as both kinds of command
 * go out again in later packets. cl.outPackets remembers what each sequence number carried, and
 * the next call uses it to decide how far back to start.
 */
#include "engine/client/client_packet.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/core/log.h"
#include "engine/network/delta.h"
#include "engine/network/netchan.h"

cvar_t* const cl_packetdup = Cvar_Get("cl_packetdup", "1", Cvar::NONE);
cvar_t* const cl_nodelta = Cvar_Get("cl_nodelta", "0", Cvar::NONE);
cvar_t* const cl_showSend = Cvar_Get("cl_showSend", "0", Cvar::TEMPORARY);

namespace {

constexpr int MAX_PACKET_USERCMDS = 32;
constexpr int MAX_PACKETDUP = 5;

void WriteReliableCommands(msg_t& msg) {
    // Acknowledged commands are skipped; the rest go out oldest first in each packet until
    // reliableAcknowledge advances. The number sent with each identifies a repeated one.
    for (int i = clc.reliableAcknowledge + 1; i <= clc.reliableSequence; i++) {
        MSG_WriteByte(msg, clc_clientCommand);
        MSG_WriteLong(msg, i);
        MSG_WriteString(msg, clc.reliableCommands[i]);
    }
}

/// The user commands that the last packets that may still arrive do not already hold.
int UnsentCommandCount() {
    if (cl_packetdup->intValue < 0)
        Cvar_Set("cl_packetdup", "0");
    else if (cl_packetdup->intValue > MAX_PACKETDUP)
        Cvar_Set("cl_packetdup", std::to_string(MAX_PACKETDUP));
    // The clamp must come first, as the value picks the entry. With outgoing sequence 50 and
    // cl_packetdup 1 this is 48: if that packet ended at command 300 and the newest is 304,
    // commands 301 to 304 are sent, though packet 49 held some of them.
    const int oldSequence = clc.netchan.outgoingSequence - 1 - cl_packetdup->intValue;
    int count = cl.cmdNumber - cl.outPackets[oldSequence].cmdNumber;
    if (count > MAX_PACKET_USERCMDS) {
        count = MAX_PACKET_USERCMDS;
        Log::Notice("MAX_PACKET_USERCMDS");
    }
    return count;
}

bool NeedsWholeSnapshot() {
    // A delta needs a base that both sides hold, so it is asked for only when the newest server
    // message is the one that brought the valid snapshot in cl.snap.
    return cl_nodelta->intValue || !cl.snap.valid || clc.demowaiting || clc.serverMessageSequence != cl.snap.messageNum;
}

/// Returns the server time of the last one.
int WriteUserCommands(msg_t& msg, int count) {
    if (count <= 0)
        return 0;
    if (cl_showSend->intValue)
        Log::Notice("(%i)", count);
    MSG_WriteByte(msg, NeedsWholeSnapshot() ? clc_moveNoDelta : clc_move);
    MSG_WriteByte(msg, count);

    // The first command is encoded against an all-zero one and each later one against its
    // predecessor, so the packet can be decoded without any earlier packet.
    usercmd_t previous{};
    for (int i = cl.cmdNumber - count + 1; i <= cl.cmdNumber; i++) {
        MSG_WriteDeltaUsercmd(msg, previous, cl.cmds[i]);
        previous = cl.cmds[i];
    }
    return previous.serverTime;
}

} // namespace

void CL_WritePacket() {
    if (clc.demoplaying)
        return;

    // A message is handed to the channel whole; a static one could be overwritten by a nested frame.
    MessageBuffer msg;
    MSG_WriteLong(msg, cl.serverId);
    MSG_WriteLong(msg, clc.serverMessageSequence);
    MSG_WriteLong(msg, clc.serverCommandSequence);
    WriteReliableCommands(msg);

    const int serverTime = WriteUserCommands(msg, UnsentCommandCount());

    // Recorded before Netchan_Transmit, while outgoingSequence is still this packet's number.
    // ReadyToSendPacket reads the time from here and UnsentCommandCount the command number.
    cl.outPackets[clc.netchan.outgoingSequence] = {cl.cmdNumber, serverTime, cls.realtime};
    clc.lastPacketSentTime = cls.realtime;

    if (cl_showSend->intValue)
        Log::Notice("%i ", msg.cursize);
    MSG_WriteByte(msg, clc_EOF);

    Netchan_Transmit(clc.netchan, msg.Content());
    while (clc.netchan.unsentFragments) {
        if (cl_showSend->intValue)
            Log::Warn("unsent fragments (not supposed to happen!)");
        Netchan_TransmitNextFragment(clc.netchan);
    }
}

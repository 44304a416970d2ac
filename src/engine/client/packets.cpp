#include <cstring>

#include "common/command_args.h"
#include "common/errors.h"
#include "common/info_string.h"
#include "common/text.h"
#include "engine/client/browser/server_list.h"
#include "engine/client/browser/server_status.h"
#include "engine/client/clc.h"
#include "engine/client/client_cvars.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/demo_record.h"
#include "engine/client/rcon.h"
#include "engine/client/server_message.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/filesystem/handles.h"
#include "engine/network/netchan.h"
#include "engine/network/packet.h"

namespace {

constexpr std::string_view ERROR_DIALOG = "[err_dialog]";
/// How much of a server's text is kept for the menu to show.
constexpr size_t MAX_SERVER_MESSAGE = 255;
/// A server that has just spoken on the channel cannot also be telling us that it has forgotten us.
constexpr int DISCONNECT_GRACE = 3000;

bool IsServer(const netadr_t& from) {
    return cls.state >= ConnectionState::CONNECTING && NET_CompareAdr(from, clc.serverAddress);
}

/// Where rcon commands go: the server while connected, else the address that the player set.
bool IsRconDestination(const netadr_t& from) {
    const netadr_t destination = CL_RconDestinationAddress();
    return destination.type != NETADR_BAD && NET_CompareAdr(from, destination);
}

void ChallengeResponse(const netadr_t& from, const Cmd::Args& args) {
    if (args.Argc() < 2)
        return;
    if (cls.state != ConnectionState::CONNECTING)
        return CL_RconChallengeResponse(from, args.Argv(1));
    clc.challenge = args.Argv(1);
    cls.state = ConnectionState::CHALLENGING;
    clc.connectTime = -99999;
    clc.connectPacketCount = 0;
    // A server with several addresses answers from the one that it will use.
    clc.serverAddress = from;
    Log::Debug("challenge: %s", clc.challenge);
}

void ConnectResponse(const netadr_t& from) {
    if (cls.state >= ConnectionState::CONNECTED) {
        Log::Notice("Dup connect received. Ignored.");
        return;
    }
    if (cls.state != ConnectionState::CHALLENGING) {
        Log::Notice("connectResponse packet while not connecting. Ignored.");
        return;
    }
    if (!NET_CompareAdr(from, clc.serverAddress)) {
        Log::Notice("connectResponse from a different address. Ignored.");
        Log::Notice("%s should have been %s", NET_AdrToString(from), Net::AddressToString(clc.serverAddress, true));
        return;
    }
    Netchan_Setup(clc.netchan, NETSRC_CLIENT, from, net_qport.Get());
    cls.state = ConnectionState::CONNECTED;
    clc.lastPacketSentTime = -9999;
    // Otherwise the silence before the game state would count from the start of the connection.
    clc.lastPacketTime = cls.realtime;
}

void Disconnect(const netadr_t& from) {
    if (cls.state < ConnectionState::CONNECTING || !NET_CompareAdr(from, clc.netchan.remoteAddress) ||
        cls.realtime - clc.lastPacketTime < DISCONNECT_GRACE)
        return;
    Cvar::SetValue("com_errorMessage", "Server disconnected for unknown reason");
    Sys::Drop("Server disconnected for unknown reason");
}

void Print(const netadr_t& from, msg_t& msg) {
    const bool fromServer = IsServer(from);
    if (!fromServer && !IsRconDestination(from))
        return;
    // Remote console output comes in packets of up to 32 KB, and is logged whole.
    std::string text(AsText(msg.Unread()));
    text.resize(std::min(text.size(), text.find('\0')));
    // Only the server that we are joining may end the game.
    if (fromServer && Str::IsIPrefix(ERROR_DIALOG, text)) {
        clc.serverMessage = text.substr(ERROR_DIALOG.size(), MAX_SERVER_MESSAGE);
        Sys::Drop("^3Server disconnected:\n^7%s", clc.serverMessage);
    }
    clc.serverMessage = text.substr(0, MAX_SERVER_MESSAGE);
    Log::Notice("%s", text);
}

void Error(const netadr_t& from, msg_t& msg) {
    if (IsServer(from) || IsRconDestination(from))
        Log::Warn("%s", MSG_ReadStringLine(msg));
}

void ConnectionlessPacket(const netadr_t& from, msg_t& msg) {
    const Cmd::Args args(Net::ReadOutOfBandLine(msg));
    if (args.Argc() == 0)
        return;
    const std::string& command = args.Argv(0);
    Log::Debug("CL packet %s: %s", Net::AddressToString(from, true), command);

    if (CL_MasterPacket(from, msg))
        return;
    if (command == "challengeResponse")
        ChallengeResponse(from, args);
    else if (command == "connectResponse")
        ConnectResponse(from);
    else if (command == "infoResponse")
        CL_ServerInfoPacket(from, msg);
    else if (command == "statusResponse")
        CL_ServerStatusResponse(from, msg);
    else if (command == "disconnect")
        Disconnect(from);
    else if (command == "echo") {
        if (args.Argc() >= 2)
            Net::OutOfBandPrint(NETSRC_CLIENT, from, "%s", args.Argv(1));
    } else if (command == "print")
        Print(from, msg);
    else if (command == "error")
        Error(from, msg);
    else if (command == "rconInfoResponse")
        CL_RconInfoResponse(from, MSG_ReadString(msg));
    else
        Log::Debug("Unknown connectionless packet command.");
}

void SequencedPacket(const netadr_t& from, msg_t& msg) {
    if (cls.state < ConnectionState::CONNECTED)
        return;
    if (msg.cursize < 4) {
        Log::Notice("%s: Runt packet", Net::AddressToString(from, true));
        return;
    }
    if (!NET_CompareAdr(from, clc.netchan.remoteAddress)) {
        Log::Debug("%s: sequenced packet without connection", Net::AddressToString(from, true));
        return;
    }
    // Only the peer of the channel keeps the connection alive, even with a packet that is then refused.
    clc.lastPacketTime = cls.realtime;
    if (!Netchan_Process(clc.netchan, msg))
        return;

    const int headerBytes = msg.readcount;
    std::memcpy(&clc.serverMessageSequence, msg.data, sizeof(int32_t));
    clc.lastPacketTime = cls.realtime;
    CL_ParseServerMessage(msg);

    CL_RecordServerMessage(msg.Content().subspan(headerBytes));
}

} // namespace

void CL_PacketEvent(const netadr_t& from, msg_t& msg) {
    if (Net::IsOutOfBand(msg.Content()))
        ConnectionlessPacket(from, msg);
    else
        SequencedPacket(from, msg);
}

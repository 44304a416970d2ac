/*
 * Keeps asking a server for a connection while the client's state calls for it. CL_CheckForResend
 * sends at most one request per RETRANSMIT_TIMEOUT: getchallenge while CONNECTING, the connect
 * packet with clc.challenge in its info while CHALLENGING. The state is only read here, so other
 * code has to advance it.
 */
#include "common/command_args.h"
#include "common/info_string.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/identity.h"
#include "engine/core/cvar_registry.h"
#include "engine/network/huffman.h"
#include "engine/network/netchan.h"
#include "engine/network/packet.h"

namespace {

/// What stays uncompressed: the out-of-band mark and "connect ".
constexpr int CONNECT_PREFIX = 12;

std::string ConnectInfo() {
    std::string info = Cvar_InfoString(Cvar::USER_INFO, false).substr(0, MAX_INFO_STRING - 1);
    Info_SetValueForKey(info, "protocol", std::to_string(PROTOCOL_VERSION));
    Info_SetValueForKey(info, "qport", std::to_string(net_qport.Get()));
    Info_SetValueForKey(info, "challenge", clc.challenge);
    Info_SetValueForKey(info, "pubkey", CL_PublicKeyText());
    return info;
}

} // namespace

Bytes CL_ConnectPacket(std::string_view info) {
    std::string text = "connect " + Cmd_QuoteString(info);
    text.resize(std::min(text.size(), MAX_INFO_STRING - 1));

    std::array<std::byte, MAX_MSGLEN> buffer;
    msg_t msg;
    MSG_InitOOB(msg, buffer);
    MSG_WriteData(msg, AsBytes(Net::OOBHeader));
    MSG_WriteData(msg, AsBytes(text));
    // The mark takes 4 bytes and the command with its space 8, so compression starts at byte 12; a
    // change to either must change CONNECT_PREFIX too.
    Huff_Compress(msg, CONNECT_PREFIX);
    return ToBytes(msg.Content());
}

void CL_CheckForResend() {
    if (clc.demoplaying)
        return;
    if (cls.state != ConnectionState::CONNECTING && cls.state != ConnectionState::CHALLENGING)
        return;
    // A connectTime of -RETRANSMIT_TIMEOUT, as set on joining the local server, lets the first
    // request out at once.
    if (cls.realtime - clc.connectTime < RETRANSMIT_TIMEOUT)
        return;

    clc.connectTime = cls.realtime;
    clc.connectPacketCount++;

    if (cls.state == ConnectionState::CONNECTING) {
        Net::OutOfBandPrint(NETSRC_CLIENT, clc.serverAddress, "getchallenge");
        return;
    }
    NET_SendPacket(NETSRC_CLIENT, CL_ConnectPacket(ConnectInfo()), clc.serverAddress);
    // The server now has the user info.
    cvar_modifiedFlags &= ~Cvar::USER_INFO;
}

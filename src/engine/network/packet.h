#pragma once

#include "common/format.h"
#include "engine/core/event_queue.h"
#include "engine/network/address.h"
#include "engine/network/message.h"

// Single datagrams, over UDP or between the two sides in this process. Main thread only.

namespace Sys {

/// A datagram that has arrived. It is received in place and handled at once, so it never waits in the queue.
struct PacketEvent : EventBase {
    PacketEvent() : EventBase(EventType::PACKET) {}

    netadr_t from;
    MessageBuffer message;
};

} // namespace Sys

/// Sends to any kind of address; to a bot or a bad one that means nothing. Failures are at most logged.
void NET_SendPacket(netsrc_t sender, ByteSpan data, const netadr_t& to);

/// Sends over UDP. An address that is no network's is a fatal error.
void Sys_SendPacket(ByteSpan data, const netadr_t& to);

/// Takes the next datagram from the sockets, if one is waiting. Takes the SOCKS relay's handshake on meanwhile.
bool NET_GetPacket(Sys::PacketEvent& packet);

/// Takes the next packet that the other side has sent to `receiver`. Only the newest 16 are kept.
bool NET_GetLoopPacket(netsrc_t receiver, Sys::PacketEvent& packet);

namespace Net {

/// Who takes the packets that arrive; set by the application. A side without a handler discards them. The message
/// holds the datagram, to be read from its start.
struct PacketHandlers {
    void (*server)(const netadr_t& from, msg_t& message) = nullptr;
    void (*client)(const netadr_t& from, msg_t& message) = nullptr;
};

extern PacketHandlers packetHandlers;

/// Hands the next datagram that waits on a socket to the server while one runs, else to the client. False when none
/// waits. A handler may run this again.
bool DeliverNextPacket();

/// Hands what each side in this process has sent the other to it: first the client's packets, then the server's,
/// which are discarded while no server runs.
void DeliverLoopbackPackets();

} // namespace Net

namespace Net {

/// What every packet outside a connection begins with.
inline constexpr std::string_view OOBHeader = "\xFF\xFF\xFF\xFF";

inline bool IsOutOfBand(ByteSpan packet) {
    return AsText(packet).starts_with(OOBHeader);
}

/// Rewinds an out-of-band packet and reads its first line. The body is next, in raw mode.
std::string ReadOutOfBandLine(msg_t& msg);

void OutOfBandPrint(netsrc_t sender, const netadr_t& to, std::string_view text);

template <typename First, typename... Rest>
void OutOfBandPrint(netsrc_t sender, const netadr_t& to, std::string_view format, const First& first,
                    const Rest&... rest) {
    OutOfBandPrint(sender, to, Str::Format(format, first, rest...));
}

} // namespace Net

#include <cerrno>

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/network/open_sockets.h"
#include "engine/network/packet.h"
#include "engine/network/socket_address.h"

namespace {

/// The IPv4 or IPv6 address to which a datagram for `to` goes, unless multicast is off.
std::optional<netadr_t> Destination(const netadr_t& to) {
    switch (to.type) {
    case NETADR_IP:
    case NETADR_IP6:
    case NETADR_IP_DUAL: return Net::SingleFamily(to);
    case NETADR_BROADCAST: return netadr_t{.type = NETADR_IP, .ip = {255, 255, 255, 255}, .port = to.port};
    case NETADR_MULTICAST6: {
        netadr_t group = openSockets.group;
        group.port = to.port;
        return Net::enabled & NET_DISABLEMCAST ? std::nullopt : std::optional(group);
    }
    default: Sys::Error("Sys_SendPacket: bad address type");
    }
}

bool Send(const UdpSocket& socket, ByteSpan data, const netadr_t& to) {
    SocketAddress address(to);
    return sendto(socket.fd.Get(), data.data(), data.size(), 0, &address.any, address.size) >= 0;
}

bool SendThroughRelay(ByteSpan data, const netadr_t& to) {
    SocksHeader header(to);
    SocketAddress relay(openSockets.socks->Address());
    iovec parts[] = {{&header, sizeof(header)}, {const_cast<std::byte*>(data.data()), data.size()}};
    msghdr message{.msg_name = &relay.any, .msg_namelen = relay.size, .msg_iov = parts, .msg_iovlen = 2};
    return sendmsg(openSockets.ip_socket.fd.Get(), &message, 0) >= 0;
}

/// Makes a datagram from the relay look as its real sender sent it. False if it has no proper header.
bool Unwrap(Sys::PacketEvent& packet) {
    ByteSpan datagram = packet.message.Content();
    auto header = ByteReader(datagram).Read<SocksHeader>();
    if (!header.IsDatagram())
        return false;
    packet.from = header.Peer();
    packet.message.Assign(datagram.subspan(sizeof(header)));
    return true;
}

bool Receive(const UdpSocket& socket, Sys::PacketEvent& packet) {
    std::span buffer(packet.message.storage);
    SocketAddress sender;
    ssize_t size = recvfrom(socket.fd.Get(), buffer.data(), buffer.size(), 0, &sender.any, &sender.size);
    if (size < 0) {
        if (errno != EAGAIN && errno != ECONNRESET)
            Log::Notice("NET_GetPacket: %s", NET_ErrorString());
        return false;
    }

    packet.from = sender.ToNetadr();
    packet.message.Assign(buffer.first(size));
    const std::optional<SocksRelay>& relay = openSockets.socks;
    if (relay && relay->Relaying() && NET_CompareAdr(packet.from, relay->Address()) && !Unwrap(packet))
        return false;
    if (size == std::ssize(buffer)) {
        Log::Notice("Oversize packet from %s", NET_AdrToString(packet.from));
        return false;
    }
    return true;
}

} // namespace

void Sys_SendPacket(ByteSpan data, const netadr_t& to) {
    std::optional<netadr_t> destination = Destination(to);
    if (!destination)
        return;
    bool ip4 = destination->type == NETADR_IP;
    const UdpSocket& socket = ip4 ? openSockets.ip_socket : openSockets.ip6_socket;
    if (!socket)
        return;

    // Until the relay has answered, what is meant for it has no way out.
    if (ip4 && openSockets.socks && !openSockets.socks->Relaying())
        return;
    bool sent = ip4 && openSockets.socks ? SendThroughRelay(data, *destination) : Send(socket, data, *destination);
    if (!sent && errno != EAGAIN && !(errno == EADDRNOTAVAIL && to.type == NETADR_BROADCAST))
        Log::Notice("Sys_SendPacket (%s): %s", ip4 ? "ipv4" : "ipv6", NET_ErrorString());
}

bool NET_GetPacket(Sys::PacketEvent& packet) {
    // The relay's handshake goes on each time the engine looks for packets; the datagrams go direct once it has failed.
    if (openSockets.socks && !openSockets.socks->Advance())
        openSockets.socks.reset();
    for (const UdpSocket* socket : {&openSockets.ip_socket, &openSockets.ip6_socket, &openSockets.multicast}) {
        if (*socket && Receive(*socket, packet))
            return true;
    }
    return false;
}

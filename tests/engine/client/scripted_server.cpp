/*
 * Plays a server over a real UDP socket and leaves the protocol to the test. The constructor binds
 * the socket, Address says where to connect, Poll takes one waiting datagram and notes its sender,
 * and Send can answer to that address. The socket does not block, so Poll returns at once when
 * nothing has come, and a test has to call it again while the client runs.
 */
#include "scripted_server.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>
#include <stdexcept>

#include "common/format.h"
#include "engine/network/packet.h"

namespace Testing {

ScriptedServer::ScriptedServer(uint32_t host) : socket_(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0)), host_(host) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    socklen_t length = sizeof(address);
    // The port was left 0, so the system picks a free one, and getsockname then reads it back into
    // `address`.
    if (bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    port_ = ntohs(address.sin_port);
}

std::string ScriptedServer::Address() const {
    return Str::Format("127.%d.%d.%d:%d", host_ >> 16 & 0xFF, host_ >> 8 & 0xFF, host_ & 0xFF, port_);
}

void ScriptedServer::Send(ByteSpan datagram, const netadr_t& to) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr, to.ip.data(), 4);
    address.sin_port = htons(to.port);
    sendto(socket_.Get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
}

void ScriptedServer::SendText(std::string_view text, const netadr_t& to) {
    Send(AsBytes(std::string(Net::OOBHeader).append(text)), to);
}

std::optional<Bytes> ScriptedServer::Poll() {
    // Larger than any UDP payload, so no datagram is cut.
    Bytes datagram(65536);
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ssize_t size =
        recvfrom(socket_.Get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), &length);
    // Nothing waiting is reported as an error too. An empty datagram has size 0 and is returned as
    // an empty value, not as none.
    if (size < 0)
        return std::nullopt;
    datagram.resize(size);
    sender_ = {};
    sender_.type = NETADR_IP;
    std::memcpy(sender_.ip.data(), &address.sin_addr, 4);
    sender_.port = ntohs(address.sin_port);
    return datagram;
}

} // namespace Testing

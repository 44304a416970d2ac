/*
 * Opens a UDP socket on a port that the system chooses and exchanges datagrams with an engine on
 * the loopback address. Sending does not wait or report failure, while receiving waits up to a
 * time limit and then throws. The out-of-band calls add the marker on the way out and strip it on
 * the way in.
 */
#include "system/harness/udp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <stdexcept>

#include "common/command_args.h"
#include "engine/network/huffman.h"
#include "engine/network/packet.h"
#include "support/child_process.h"

namespace Testing {
namespace {

/// An engine answers at its next frame; only a failing test waits this long, as long as for a program that it runs.
constexpr int REPLY_TIMEOUT_MS = ChildProcess::TIMEOUT_SECONDS * 1000;

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

UdpPeer::UdpPeer(uint16_t port, const char* ownAddress)
    : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), port_(port) {
    sockaddr_in own = Loopback(0);
    socklen_t size = sizeof(own);
    // The order matters: the address is parsed before bind uses it, and only after bind can
    // getsockname tell which port was chosen for 0.
    if (!fd_ || inet_pton(AF_INET, ownAddress, &own.sin_addr) != 1 ||
        bind(fd_.Get(), reinterpret_cast<sockaddr*>(&own), sizeof(own)) ||
        getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&own), &size))
        throw std::runtime_error("cannot open a UDP socket");
    ownPort_ = ntohs(own.sin_port);
}

void UdpPeer::Send(std::string_view bytes) const {
    const sockaddr_in to = Loopback(port_);
    sendto(fd_.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void UdpPeer::SendOutOfBand(std::string_view text) const {
    Send(std::string(Net::OOBHeader).append(text));
}

void UdpPeer::SendConnect(std::string_view userinfo) const {
    // Quoting keeps an info string with spaces a single argument.
    const std::string text = std::string(Net::OOBHeader) + "connect " + Cmd_QuoteString(userinfo);
    MessageBuffer msg(AsBytes(text));
    Huff_Compress(msg, CONNECT_PLAIN_BYTES);
    Send(AsText(msg.Content()));
}

std::string UdpPeer::Receive() const {
    pollfd ready{fd_.Get(), POLLIN, 0};
    if (poll(&ready, 1, REPLY_TIMEOUT_MS) != 1)
        throw std::runtime_error("no reply from the engine");
    std::string packet(MAX_MSGLEN, '\0');
    const ssize_t size = recv(fd_.Get(), packet.data(), packet.size(), 0);
    // A failed read gives -1 and so an empty packet, not an exception.
    packet.resize(std::max<ssize_t>(size, 0));
    return packet;
}

std::string UdpPeer::ReceiveOutOfBand() const {
    while (true) {
        // Each packet passed over starts the time limit anew, so it bounds the silence and not the
        // whole wait.
        if (std::string packet = Receive(); packet.starts_with(Net::OOBHeader))
            return packet.erase(0, Net::OOBHeader.size());
    }
}

} // namespace Testing

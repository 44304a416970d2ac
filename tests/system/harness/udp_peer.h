#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace Testing {

/// A UDP socket on the IPv4 loopback address that talks to one engine, as a remote player or a browser would.
class UdpPeer {
public:
    /// `port` is where the engine listens, on the loopback address. The peer's own IPv4 address may be another one
    /// that the test has given to the loopback interface of a network of its own.
    explicit UdpPeer(uint16_t port, const char* ownAddress = "127.0.0.1");

    /// Sends a packet outside a connection: the four marker bytes and `text`.
    void SendOutOfBand(std::string_view text) const;
    /// Sends a "connect" request with this info string, compressed as a client compresses it.
    void SendConnect(std::string_view userinfo) const;
    /// Sends raw bytes.
    void Send(std::string_view bytes) const;

    /// The next datagram. Throws if none comes within a generous time.
    std::string Receive() const;
    /// The text of the next packet outside a connection, passing over those of the connection.
    std::string ReceiveOutOfBand() const;

    uint16_t Port() const { return ownPort_; }
    uint16_t EnginePort() const { return port_; }

private:
    UniqueFd fd_;
    uint16_t port_;
    uint16_t ownPort_ = 0;
};

} // namespace Testing

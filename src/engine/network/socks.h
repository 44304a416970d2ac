#pragma once

#include <optional>

#include "common/bytes.h"
#include "common/unique_fd.h"
#include "engine/network/address.h"

/// A SOCKS5 relay for IPv4 datagrams (RFC 1928). It relays for as long as the control connection is open.
struct SocksRelay {
    UniqueFd control;
    netadr_t address;
};

struct SocksSettings {
    std::string server;
    uint16_t port;
    std::string username;
    std::string password;
};

/// Asks a server to relay the datagrams of a local port. Blocks, and logs why it fails.
std::optional<SocksRelay> NET_OpenSocks(const SocksSettings& settings, uint16_t localPort);

/// What precedes each datagram to or from the relay, naming the real peer. The request for a relay and its answer have
/// the same shape, with a version and a code in place of the first two zeros.
struct SocksHeader {
    static constexpr uint8_t TYPE_IP = 1;

    SocksHeader() = default;
    explicit SocksHeader(const netadr_t& peer);

    /// Whether it heads a whole datagram from an IPv4 peer.
    bool IsDatagram() const { return version == 0 && code == 0 && fragment == 0 && addressType == TYPE_IP; }

    netadr_t Peer() const;

    uint8_t version = 0;
    uint8_t code = 0;
    uint8_t fragment = 0;
    uint8_t addressType = 0;
    std::array<uint8_t, 4> ip{};
    uint16_t bigEndianPort = 0;
};
static_assert(sizeof(SocksHeader) == 10);

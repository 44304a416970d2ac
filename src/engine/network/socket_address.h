#pragma once

#include <netinet/in.h>

#include <optional>
#include <vector>

#include "engine/network/address.h"

/// An address as the operating system takes and gives it.
struct SocketAddress {
    /// Room for any address.
    SocketAddress() = default;

    /// From a NETADR_IP or a NETADR_IP6.
    explicit SocketAddress(const netadr_t& address);

    netadr_t ToNetadr() const;

    union {
        sockaddr any;
        sockaddr_in v4;
        sockaddr_in6 v6{};
    };
    socklen_t size = sizeof(v6);
};

/// What the system's resolver knows of a host.
struct HostLookup {
    HostLookup(const std::string& host, netadrtype_t family);

    /// Zero, or a code for gai_strerror.
    int error;
    std::vector<netadr_t> addresses;
};

/// The host's first address of the family, or else of the one that "net_enabled" prefers. Logs why there is none.
std::optional<netadr_t> Sys_StringToSockaddr(const std::string& host, netadrtype_t family);

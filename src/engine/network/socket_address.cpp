/*
 * Converts between the engine's addresses and the system's socket addresses, and looks up hosts
 * with getaddrinfo, which blocks the caller. HostLookup collects the IPv4 and IPv6 results by way
 * of SocketAddress, and Sys_StringToSockaddr picks one of them by family preference.
 */
#include "engine/network/socket_address.h"

#include <netdb.h>

#include <bit>
#include <cstring>

#include "engine/core/log.h"

SocketAddress::SocketAddress(const netadr_t& address) {
    if (address.type == NETADR_IP6) {
        v6 = {AF_INET6, htons(address.port), 0, std::bit_cast<in6_addr>(address.ip6), address.scope_id};
    } else {
        // Any type but NETADR_IP6 ends up here. The size defaults to that of the IPv6 form, so
        // only this branch has to set it. The port is swapped to network order, while the address
        // bytes are copied as they stand.
        v4 = {AF_INET, htons(address.port), std::bit_cast<in_addr>(address.ip)};
        size = sizeof(v4);
    }
}

netadr_t SocketAddress::ToNetadr() const {
    // Any family but AF_INET is read as IPv6, so callers must hold one of the two.
    if (any.sa_family == AF_INET)
        return {
            .type = NETADR_IP, .ip = std::bit_cast<std::array<uint8_t, 4>>(v4.sin_addr), .port = ntohs(v4.sin_port)};
    return {.type = NETADR_IP6,
            .ip6 = std::bit_cast<std::array<uint8_t, 16>>(v6.sin6_addr),
            .port = ntohs(v6.sin6_port),
            .scope_id = v6.sin6_scope_id};
}

HostLookup::HostLookup(const std::string& host, netadrtype_t family) {
    addrinfo hints{};
    hints.ai_family = family == NETADR_IP ? AF_INET : family == NETADR_IP6 ? AF_INET6 : AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    error = getaddrinfo(host.c_str(), nullptr, &hints, &results);
    if (error != 0)
        return;

    for (const addrinfo* result = results; result; result = result->ai_next) {
        if (result->ai_family == AF_INET || result->ai_family == AF_INET6) {
            SocketAddress address;
            // Of the two families let through, sockaddr_in6 is the larger, so either fits. An IPv4
            // address lands in the same bytes as v4.
            std::memcpy(&address.v6, result->ai_addr, result->ai_addrlen);
            addresses.push_back(address.ToNetadr());
        }
    }
    freeaddrinfo(results);
}

namespace {

/// The families that a look-up accepts, the best first.
std::vector<netadrtype_t> AcceptedFamilies(netadrtype_t wanted, int enabled) {
    // An explicit family is accepted even if its enable bit is off.
    if (wanted == NETADR_IP || wanted == NETADR_IP6)
        return {wanted};
    std::vector<netadrtype_t> families;
    if (enabled & NET_ENABLEV4)
        families.push_back(NETADR_IP);
    if (enabled & NET_ENABLEV6)
        families.insert(enabled & NET_PRIOV6 ? families.begin() : families.end(), NETADR_IP6);
    return families;
}

} // namespace

std::optional<netadr_t> Sys_StringToSockaddr(const std::string& host, netadrtype_t family) {
    int enabled = Net::enabled;
    HostLookup lookup(host, family);
    if (lookup.error != 0) {
        // With both families on, it is no fault that a host lacks one of them.
        bool oneOfTwo =
            enabled & NET_ENABLEV4 && enabled & NET_ENABLEV6 && (family == NETADR_IP || family == NETADR_IP6);
        if (!oneOfTwo)
            Log::Notice("Sys_StringToSockaddr: Error resolving %s: %s", host, gai_strerror(lookup.error));
        return std::nullopt;
    }

    // Families form the outer loop, so preference outranks the resolver's order: for an IPv4
    // address followed by an IPv6 one, NET_PRIOV6 still picks the second.
    for (netadrtype_t accepted : AcceptedFamilies(family, enabled)) {
        for (const netadr_t& address : lookup.addresses) {
            if (address.type == accepted)
                return address;
        }
    }
    Log::Notice("Sys_StringToSockaddr: Error resolving %s: No address of required type found.", host);
    return std::nullopt;
}

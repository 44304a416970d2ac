#pragma once

#include "engine/network/socks.h"
#include "engine/network/udp_socket.h"

/// What NET_Config has opened, for the code that sends and receives.
struct OpenSockets {
    UdpSocket ip_socket;
    UdpSocket ip6_socket;
    /// Open only while a server listens to the group and the IPv6 socket, being bound to one address, cannot.
    UdpSocket multicast;
    std::optional<SocksRelay> socks;

    /// The group for finding servers on the LAN, with its interface as the scope.
    netadr_t group;
    bool joined = false;
};

extern OpenSockets openSockets;

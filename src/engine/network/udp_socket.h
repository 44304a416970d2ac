#pragma once

#include "common/result.h"
#include "common/unique_fd.h"
#include "engine/network/address.h"

/// A bound, non-blocking UDP socket, or none.
struct UdpSocket {
    UniqueFd fd;
    /// With the port that was really bound.
    netadr_t address;

    explicit operator bool() const { return static_cast<bool>(fd); }
};

/// Opens a socket on a host, or on every address if that is empty, and on a port, or on any if that is 0. A failure is
/// logged and gives its errno.
Result<UdpSocket, int> NET_IPSocket(const std::string& host, uint16_t port);
Result<UdpSocket, int> NET_IP6Socket(const std::string& host, uint16_t port);

/// The text of the last socket error.
const char* NET_ErrorString();

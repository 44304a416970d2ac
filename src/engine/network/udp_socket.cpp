/*
 * Opens UDP sockets that do not block and are already bound. Each public opener logs the endpoint
 * asked for and passes a constant row of family values to one shared routine, which creates,
 * configures and binds the descriptor. Failed system calls are reported through errno, which has
 * to be read before another call changes it.
 */
#include "engine/network/udp_socket.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "engine/core/log.h"
#include "engine/network/socket_address.h"

namespace {

/// What differs between opening an IPv4 and an IPv6 socket.
struct Family {
    std::string_view function;
    netadrtype_t type;
    int domain;
    int optionLevel;
    int option;
    std::string_view optionName;
};

constexpr Family IP{"NET_IPSocket", NETADR_IP, AF_INET, SOL_SOCKET, SO_BROADCAST, "SO_BROADCAST"};
constexpr Family IP6{"NET_IP6Socket", NETADR_IP6, AF_INET6, IPPROTO_IPV6, IPV6_V6ONLY, "IPV6_V6ONLY"};

Result<UdpSocket, int> Open(const Family& family, const std::string& host, uint16_t port) {
    // Copies errno before logging, which may itself change it; the copy becomes the failed result.
    auto warn = [&](std::string_view call) {
        int error = errno;
        Log::Warn("%s: %s: %s", family.function, call, NET_ErrorString());
        return error;
    };

    int on = 1;
    UniqueFd fd(socket(family.domain, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!fd)
        return warn("socket");
    if (ioctl(fd.Get(), FIONBIO, &on) != 0)
        return warn("ioctl FIONBIO");
    // A refused option is only logged, and the socket is still bound and returned.
    if (setsockopt(fd.Get(), family.optionLevel, family.option, &on, sizeof(on)) != 0)
        warn(Str::Format("setsockopt %s", family.optionName));

    std::optional<netadr_t> wanted = host.empty() ? netadr_t{family.type} : Sys_StringToSockaddr(host, family.type);
    if (!wanted)
        return EADDRNOTAVAIL;
    wanted->port = port;
    SocketAddress address(*wanted);
    // getsockname replaces the requested address with the bound one, so port 0 comes back as the
    // port the system chose. It runs only once bind has succeeded.
    if (bind(fd.Get(), &address.any, address.size) != 0 || getsockname(fd.Get(), &address.any, &address.size) != 0)
        return warn("bind");
    return UdpSocket{std::move(fd), address.ToNetadr()};
}

std::string PortText(uint16_t port) {
    return port == 0 ? "*" : std::to_string(port);
}

} // namespace

Result<UdpSocket, int> NET_IPSocket(const std::string& host, uint16_t port) {
    Log::Notice("Opening IP socket: %s:%s", host.empty() ? "0.0.0.0" : host, PortText(port));
    return Open(IP, host, port);
}

Result<UdpSocket, int> NET_IP6Socket(const std::string& host, uint16_t port) {
    std::string shown = host.empty() ? "::" : host;
    // A host with a colon is bracketed to set it off from the port: ::1 with port 80 is shown as
    // [::1]:80.
    Log::Notice("Opening IP6 socket: %s:%s", shown.find(':') == shown.npos ? shown : '[' + shown + ']', PortText(port));
    return Open(IP6, host, port);
}

const char* NET_ErrorString() {
    return errno == 0 ? "NO ERROR" : std::strerror(errno);
}

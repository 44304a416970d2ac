/*
 * Opens, reopens and closes the UDP sockets as the network cvars ask. NET_Config latches the
 * cvars, compares the outcome with what the last change left in `networkingEnabled` and
 * `serverMode`, and on a difference replaces everything in `openSockets`: first IPv6, then IPv4,
 * then the SOCKS relay that builds on IPv4. It also chooses the multicast group, which
 * NET_JoinMulticast6 needs, so joining comes after it.
 */
#include "engine/network/config.h"

#include <net/if.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/legacy_cvar.h"
#include "engine/core/log.h"
#include "engine/network/open_sockets.h"
#include "engine/network/resolver.h"
#include "engine/network/socket_address.h"

Net::ServerHooks Net::serverHooks;
OpenSockets openSockets;

namespace {

constexpr uint16_t FIRST_UNPRIVILEGED_PORT = 1024;
constexpr int PORT_TRIES = 10;

cvar_t *net_enabled, *net_ip, *net_ip6, *net_port, *net_port6, *net_mcast6addr, *net_mcast6iface;
cvar_t *net_socksEnabled, *net_socksServer, *net_socksPort, *net_socksUsername, *net_socksPassword;

// A row here registers its cvar and makes a change to it reopen the sockets. It holds the address
// of the pointer, since LatchSettings fills that in later.
constexpr struct {
    cvar_t** cvar;
    std::string_view name;
    std::string_view defaultText;
    int flags = Cvar::NONE;
} SETTINGS[] = {
    {&net_enabled, "net_enabled", "3"},
    {&net_ip, "net_ip", "0.0.0.0"},
    {&net_ip6, "net_ip6", "::"},
    {&net_port, "net_port", "27960"},
    {&net_port6, "net_port6", "27960"},
    {&net_mcast6addr, "net_mcast6addr", "ff04::7468:6172:6e65:6c33"},
    {&net_mcast6iface, "net_mcast6iface", ""},
    {&net_socksEnabled, "net_socksEnabled", "0"},
    {&net_socksServer, "net_socksServer", ""},
    {&net_socksPort, "net_socksPort", "1080"},
    {&net_socksUsername, "net_socksUsername", ""},
    {&net_socksPassword, "net_socksPassword", "", Cvar::SECRET},
};

bool networkingEnabled = false;
bool serverMode = false;

/// Brings the latched values into force, and says whether any has changed.
bool LatchSettings() {
    bool modified = false;
    for (auto [cvar, name, defaultText, flags] : SETTINGS) {
        *cvar = Cvar_Get(name, defaultText, Cvar::LEGACY_LATCH | flags);
        // Clears the flag, so a change is reported once. `|=` does not short-circuit, so the flags
        // after the first changed one are cleared too.
        modified |= std::exchange((*cvar)->modified, false);
    }
    Net::enabled = net_enabled->intValue;
    return modified;
}

/// Binds the configured port or one of the next for a server, and any port for a client.
UdpSocket Bind(decltype(NET_IPSocket) open, const cvar_t& host, const cvar_t& configuredPort, std::string_view family) {
    auto port = static_cast<uint16_t>(serverMode ? configuredPort.intValue : 0);
    // Settled before the loop, because `port` moves on with each try.
    bool anyPort = port == 0;
    for (int tries = 0; tries < PORT_TRIES; tries++, port++) {
        // 27960 tries up to 27969, and 80 starts at 1024. Counting past 65535 wraps to 0, which
        // this lifts to 1024 instead of letting it mean any port.
        if (!anyPort)
            port = std::max(port, FIRST_UNPRIVILEGED_PORT);
        Result<UdpSocket, int> socket = open(host.text, port);
        if (socket)
            return *std::move(socket);
        // Another number cannot help when the system was free to choose one, or when it lacks the
        // address family.
        if (anyPort || socket.Error() == EAFNOSUPPORT)
            break;
    }
    Log::Warn("Couldn't bind to an %s address.", family);
    return {};
}

void OpenIP() {
    // Skips the families that Net::enabled leaves out, so the settings must be latched before
    // this.
    NET_GetLocalAddresses();
    if (Net::enabled & NET_ENABLEV6)
        openSockets.ip6_socket = Bind(NET_IP6Socket, *net_ip6, *net_port6, "IPv6");
    if (Net::enabled & NET_ENABLEV4)
        openSockets.ip_socket = Bind(NET_IPSocket, *net_ip, *net_port, "IPv4");

    if (openSockets.ip_socket && net_socksEnabled->intValue) {
        SocksSettings settings{net_socksServer->text, static_cast<uint16_t>(net_socksPort->intValue),
                               net_socksUsername->text, net_socksPassword->text};
        // Passes the port of the open socket, which may lie above the configured one after Bind's
        // retries.
        openSockets.socks = NET_OpenSocks(settings, openSockets.ip_socket.address.port);
    }
}

void ChooseMulticastGroup() {
    std::optional<netadr_t> group;
    if (!net_mcast6addr->text.empty())
        group = Sys_StringToSockaddr(net_mcast6addr->text, NETADR_IP6);
    if (!group) {
        Log::Warn("NET_JoinMulticast6: Incorrect multicast address given, please set cvar %s to a sane value.\n",
                  net_mcast6addr->name);
        // Set in the cvar as well, because LatchSettings copies the cvar over Net::enabled. A
        // value of 3 becomes 11.
        Cvar_Set(net_enabled->name, std::to_string(Net::enabled |= NET_DISABLEMCAST));
        return;
    }
    openSockets.group = *group;
    // if_nametoindex gives 0 for an unknown name, so that acts like an empty one: the system picks
    // the interface.
    openSockets.group.scope_id = net_mcast6iface->text.empty() ? 0 : if_nametoindex(net_mcast6iface->text.c_str());
}

template <typename T>
bool SetMulticastOption(int option, const T& value) {
    // Joining and leaving must reach the same socket, so `multicast` may be reset only after
    // leaving.
    const UdpSocket& socket = openSockets.multicast ? openSockets.multicast : openSockets.ip6_socket;
    return setsockopt(socket.fd.Get(), IPPROTO_IPV6, option, &value, sizeof(value)) == 0;
}

ipv6_mreq Membership() {
    return {std::bit_cast<in6_addr>(openSockets.group.ip6), openSockets.group.scope_id};
}

} // namespace

void NET_Config(bool enable) {
    // Comes first, since it sets the Net::enabled that the next line tests.
    bool modified = LatchSettings();
    enable &= Net::enabled != 0;
    bool serverRunning = Net::serverHooks.running();
    if (!modified && serverRunning == serverMode && enable == networkingEnabled)
        return;
    serverMode = serverRunning;
    networkingEnabled = enable;

    // The old sockets go before new ones open, so that their ports are free to bind again. This
    // also forgets the group and `joined`.
    openSockets = {};
    if (enable)
        OpenIP();
    Cvar_Set("net_currentPort", std::to_string(openSockets.ip_socket.address.port));
    Cvar_Set("net_currentPort6", std::to_string(openSockets.ip6_socket.address.port));
    if (enable) {
        ChooseMulticastGroup();
        Net::serverHooks.networkChanged();
    }
}

void NET_Restart_f() {
    // Turning networking off first makes the later NET_Config(true) see a difference and reopen,
    // even if no cvar has changed.
    NET_Config(false);
    Net::serverHooks.networkChanged();
    Net::StopDNSResolver();
    NET_Config(true);
    // Reopening has cleared `joined`, so a server has to join again.
    if (serverMode)
        NET_JoinMulticast6();
}

void NET_JoinMulticast6() {
    if (!openSockets.ip6_socket || openSockets.joined || Net::enabled & NET_DISABLEMCAST)
        return;

    const netadr_t& bound = openSockets.ip6_socket.address;
    auto boundHost = std::bit_cast<in6_addr>(bound.ip6);
    // A socket bound to one unicast address does not receive what is sent to the group, so a
    // second one is bound to the group's address on the same port. If that fails, the join is
    // tried on the main socket.
    if (!IN6_IS_ADDR_MULTICAST(&boundHost) && !IN6_IS_ADDR_UNSPECIFIED(&boundHost)) {
        if (Result<UdpSocket, int> socket = NET_IP6Socket(net_mcast6addr->text, bound.port))
            openSockets.multicast = *std::move(socket);
    }

    uint32_t interface = openSockets.group.scope_id;
    if (interface != 0 && !SetMulticastOption(IPV6_MULTICAST_IF, interface))
        Log::Notice("NET_JoinMulticast6: Couldn't set scope on multicast socket: %s", NET_ErrorString());
    else if (!SetMulticastOption(IPV6_JOIN_GROUP, Membership()))
        Log::Notice("NET_JoinMulticast6: Couldn't join multicast group: %s", NET_ErrorString());
    else
        openSockets.joined = true;

    if (!openSockets.joined)
        openSockets.multicast = {};
}

void NET_LeaveMulticast6() {
    // A second call does nothing here. Leaving has to be explicit, as the main IPv6 socket may
    // hold the membership and stays open.
    if (std::exchange(openSockets.joined, false))
        SetMulticastOption(IPV6_LEAVE_GROUP, Membership());
    openSockets.multicast = {};
}

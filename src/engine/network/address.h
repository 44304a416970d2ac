#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace Log {
class Logger;
}

enum netadrtype_t : int32_t {
    NETADR_BOT,
    /// Invalid or unresolved.
    NETADR_BAD,
    /// The other side in this process.
    NETADR_LOOPBACK,
    NETADR_BROADCAST,
    NETADR_IP,
    NETADR_IP6,
    /// A host that is known under both families.
    NETADR_IP_DUAL,
    /// The multicast group for finding servers on the LAN.
    NETADR_MULTICAST6,
    /// Only for asking a look-up for either family.
    NETADR_UNSPEC,
};

/// A peer. The addresses are in network order; the ports are plain numbers, in host order.
struct netadr_t {
    netadrtype_t type = NETADR_BOT;
    std::array<uint8_t, 4> ip{};
    std::array<uint8_t, 16> ip6{};
    uint16_t port = 0;
    /// The ports of a NETADR_IP_DUAL.
    uint16_t port4 = 0;
    uint16_t port6 = 0;
    uint32_t scope_id = 0;
};

/// The side that sends, or owns a channel.
enum netsrc_t : int32_t { NETSRC_CLIENT, NETSRC_SERVER };

/// The bits of "net_enabled".
enum netEnabled_t : int {
    NET_ENABLEV4 = 1,
    NET_ENABLEV6 = 2,
    NET_PRIOV6 = 4,
    NET_DISABLEMCAST = 8,
};

namespace Net {

/// The value of "net_enabled" that is in force. Set by NET_Config, read on any thread.
extern std::atomic<int> enabled;

/// A NETADR_IP_DUAL as the one family that `enabled` makes it stand for; any other address as it is.
netadr_t SingleFamily(const netadr_t& address);

/// The numeric host, "bot" or "loopback"; empty for an address that names no one host. Any thread.
std::string AddressToString(const netadr_t& address, bool withPort = false);

} // namespace Net

inline std::string NET_AdrToString(const netadr_t& address) {
    return Net::AddressToString(address);
}

enum netLookup_t {
    NET_LOOKUP_FAILED,
    NET_LOOKUP_WITH_PORT,
    /// The text had no port, so PORT_SERVER was filled in.
    NET_LOOKUP_DEFAULT_PORT,
};

/// Resolves "loopback", "host", "host:port" or "[IPv6]:port", which may block. `family` is NETADR_IP or NETADR_IP6, or
/// anything else for either. A failure leaves NETADR_BAD. Any thread.
netLookup_t NET_StringToAdr(std::string_view text, netadr_t& address, netadrtype_t family = NETADR_UNSPEC);

/// The "-4" or "-6" that may stand before a server on a command line, as the family to resolve. Anything else is
/// warned of through `log` and leaves the family open (NETADR_UNSPEC).
netadrtype_t NET_FamilyOption(std::string_view option, const Log::Logger& log);

/// Whether both name the same host, whatever the ports.
bool NET_CompareBaseAdrMask(const netadr_t& a, const netadr_t& b);

/// Whether both name the same host and port.
bool NET_CompareAdr(const netadr_t& a, const netadr_t& b);

/// Whether it is this machine or in a private network.
bool Sys_IsLANAddress(const netadr_t& address);

/// Logs the addresses that NET_GetLocalAddresses found.
void Sys_ShowIP();

/// Looks up this machine's own addresses, which count as LAN from then on, and logs them.
void NET_GetLocalAddresses();

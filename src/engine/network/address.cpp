/*
 * Turns text into peer addresses and back, compares them, and decides which count as LAN.
 * Comparing and printing go through Net::SingleFamily, which reads Net::enabled to settle which
 * family a dual address stands for. NET_GetLocalAddresses fills `localAddresses`, which Sys_ShowIP
 * and Sys_IsLANAddress read; before it has run, only loopback and the private ranges count as LAN.
 */
#include "engine/network/address.h"

#include <netdb.h>
#include <unistd.h>

#include <algorithm>

#include "common/text.h"
#include "engine/core/log.h"
#include "engine/network/protocol.h"
#include "engine/network/socket_address.h"

namespace {

constexpr size_t MAX_LOCAL_ADDRESSES = 32;

std::vector<netadr_t> localAddresses;

// Both views point into the text given to SplitPort. "host:" gives an empty port, which still
// counts as one.
struct HostAndPort {
    std::string_view host;
    std::optional<std::string_view> port;
};

HostAndPort SplitPort(std::string_view text) {
    size_t colon = text.find(':');
    // At most one colon means "host" or "host:port". A bare "::1" has more, so it falls through
    // and comes out whole as the host, without a port.
    if (!text.starts_with('[') && colon == text.rfind(':')) {
        if (colon == text.npos)
            return {text};
        return {text.substr(0, colon), text.substr(colon + 1)};
    }

    text.remove_prefix(text.starts_with('['));
    std::string_view host = Str::TakeUntil(text, ']');
    if (!text.starts_with(':'))
        return {host};
    return {host, text.substr(1)};
}

bool IsPrivate(const netadr_t& address) {
    if (address.type == NETADR_IP) {
        auto [a, b, c, d] = address.ip;
        // The mask keeps the upper four bits of `b`, so 172.16 to 172.31 match: 20 & 0xF0 is 16,
        // but 32 & 0xF0 is 32.
        return a == 10 || a == 127 || (a == 172 && (b & 0xF0) == 16) || (a == 192 && b == 168);
    }
    // fe80::/10, so the second byte may be 0x80 to 0xBF.
    bool linkLocal = address.ip6[0] == 0xFE && (address.ip6[1] & 0xC0) == 0x80;
    bool uniqueLocal = (address.ip6[0] & 0xFE) == 0xFC;
    return address.type == NETADR_IP6 && (linkLocal || uniqueLocal);
}

} // namespace

void Sys_ShowIP() {
    for (const netadr_t& address : localAddresses)
        Log::Notice(address.type == NETADR_IP ? "IP: %s" : "IP6: %s", NET_AdrToString(address));
}

namespace Net {

std::atomic<int> enabled = NET_ENABLEV4 | NET_ENABLEV6;

netadr_t SingleFamily(const netadr_t& address) {
    if (address.type != NETADR_IP_DUAL)
        return address;
    // Read once, so that a change from another thread cannot split the decision below.
    int bits = enabled;
    // IPv6 needs its own bit, and either priority or IPv4 switched off: 3 gives IPv4, 7 and 2 give
    // IPv6.
    bool ip6 = bits & NET_ENABLEV6 && (bits & NET_PRIOV6 || !(bits & NET_ENABLEV4));
    netadr_t single = address;
    single.type = ip6 ? NETADR_IP6 : NETADR_IP;
    single.port = ip6 ? address.port6 : address.port4;
    return single;
}

std::string AddressToString(const netadr_t& address, bool withPort) {
    netadr_t single = SingleFamily(address);
    if (single.type != NETADR_IP && single.type != NETADR_IP6)
        return single.type == NETADR_BOT ? "bot" : single.type == NETADR_LOOPBACK ? "loopback" : "";

    SocketAddress socketAddress(single);
    char host[NI_MAXHOST];
    // NI_NUMERICHOST keeps this from asking a name server, so it does not block on one.
    if (getnameinfo(&socketAddress.any, socketAddress.size, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0)
        return "";
    return withPort ? Str::Format(single.type == NETADR_IP6 ? "[%s]:%d" : "%s:%d", host, single.port) : host;
}

} // namespace Net

netadrtype_t NET_FamilyOption(std::string_view option, const Log::Logger& log) {
    if (option == "-4")
        return NETADR_IP;
    if (option == "-6")
        return NETADR_IP6;
    log.Warn("only -4 or -6 as address type understood.");
    return NETADR_UNSPEC;
}

netLookup_t NET_StringToAdr(std::string_view text, netadr_t& address, netadrtype_t family) {
    if (text == "loopback") {
        address = {.type = NETADR_LOOPBACK};
        return NET_LOOKUP_WITH_PORT;
    }

    auto [host, port] = SplitPort(text.substr(0, MAX_STRING_CHARS - 1));
    address = Sys_StringToSockaddr(std::string(host), family).value_or(netadr_t{.type = NETADR_BAD});
    if (address.type == NETADR_BAD)
        return NET_LOOKUP_FAILED;
    address.port = port ? static_cast<uint16_t>(Str::Atoi(*port)) : PORT_SERVER;
    // Tells whether the text had a port, not whether the number differs from PORT_SERVER.
    return port ? NET_LOOKUP_WITH_PORT : NET_LOOKUP_DEFAULT_PORT;
}

bool NET_CompareBaseAdrMask(const netadr_t& a, const netadr_t& b) {
    // Only the type is taken from the reduced copy. SingleFamily leaves `ip` and `ip6` alone, so
    // the originals can be compared below.
    netadrtype_t type = Net::SingleFamily(a).type;
    if (type != Net::SingleFamily(b).type)
        return false;
    switch (type) {
    case NETADR_LOOPBACK: return true;
    case NETADR_IP: return a.ip == b.ip;
    case NETADR_IP6: return a.ip6 == b.ip6;
    // Two bots end here too, and so never compare equal.
    default: Log::Notice("NET_CompareBaseAdr: bad address type"); return false;
    }
}

bool NET_CompareAdr(const netadr_t& a, const netadr_t& b) {
    // A dual address has its ports in `port4` and `port6`, so they are compared after the
    // reduction.
    return NET_CompareBaseAdrMask(a, b) &&
           (a.type == NETADR_LOOPBACK || Net::SingleFamily(a).port == Net::SingleFamily(b).port);
}

bool Sys_IsLANAddress(const netadr_t& address) {
    return address.type == NETADR_LOOPBACK || IsPrivate(address) ||
           std::any_of(localAddresses.begin(), localAddresses.end(), [&](const netadr_t& local) {
               return local.type == address.type && NET_CompareBaseAdrMask(local, address);
           });
}

void NET_GetLocalAddresses() {
    localAddresses.clear();
    char hostname[256] = "";
    // The zeroed last byte ends the name even if it was cut short. On failure the list stays
    // empty.
    if (gethostname(hostname, sizeof(hostname) - 1) != 0)
        return;
    Log::Notice("Hostname: %s", hostname);

    for (const netadr_t& address : HostLookup(hostname, NETADR_UNSPEC).addresses) {
        int family = address.type == NETADR_IP ? NET_ENABLEV4 : NET_ENABLEV6;
        if (Net::enabled & family && localAddresses.size() < MAX_LOCAL_ADDRESSES)
            localAddresses.push_back(address);
    }
    Sys_ShowIP();
}

/*
 * Turns the raw bytes of a master's answer into addresses, without touching any shared state. A
 * server list is walked record by record: a separator byte tells the family, and a fixed number of
 * address and port bytes follows. An extended answer may first carry a header with packet number,
 * total and label, which is read before the walk starts. A links answer has no separators, just
 * IPv4 and IPv6 pairs of equal size back to back. Input that is cut short ends the reading, and
 * what was read before is kept.
 */
#include "engine/client/browser/master_response.h"

#include <algorithm>

#include "common/text.h"

namespace {

constexpr size_t IPV4_RECORD = 4 + 2;
constexpr size_t IPV6_RECORD = 16 + 2;
constexpr size_t LINK_RECORD = IPV4_RECORD + IPV6_RECORD;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The high byte comes first: 0x6D 0x38 gives 109 * 256 + 56 = 27960. The casts to `uint8_t` keep
// bytes above 127 from turning negative.
uint16_t Port(std::string_view bytes) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]));
}

netadr_t IPv4(std::string_view bytes) {
    netadr_t address{.type = NETADR_IP, .port = Port(bytes.substr(4))};
    std::copy_n(bytes.begin(), 4, address.ip.begin());
    return address;
}

netadr_t IPv6(std::string_view bytes) {
    netadr_t address{.type = NETADR_IP6, .port = Port(bytes.substr(16))};
    std::copy_n(bytes.begin(), 16, address.ip6.begin());
    return address;
}

/// The text from `at` up to the next 0, or to the end.
std::string_view Field(std::string_view text, size_t& at) {
    const size_t end = std::min(text.find('\0', at), text.size());
    std::string_view field = text.substr(at, end - at);
    at = std::min(end + 1, text.size());
    return field;
}

/// "number 0 total 0 label": the label ends at a 0 or a separator, and counts only in a valid header. Leaves `at`
/// where the label ends.
void ReadExtendedHeader(std::string_view text, size_t& at, ServerListPacket& list) {
    const int number = Str::Atoi(Field(text, at));
    const int total = Str::Atoi(Field(text, at));
    // The length 3 is given because the set begins with a 0, at which a plain literal would end.
    const size_t end = std::min(text.find_first_of(std::string_view("\0\\/", 3), at), text.size());
    const std::string_view label = text.substr(at, end - at);
    at = end;
    // An invalid header leaves `part` and `label` unset, but `at` has moved past it, so the
    // servers are still read.
    if (number <= 0 || number > total)
        return;
    list.part = {number, total};
    list.labelOverflow = label.size() > MAX_LABEL;
    list.label = label.substr(0, MAX_LABEL);
}

} // namespace

ServerListPacket ReadServerList(ByteSpan packet, bool extended) {
    const std::string_view text = AsText(packet);
    ServerListPacket list;
    size_t at = text.find_first_of(std::string_view("\0\\/", 3));
    if (at == text.npos)
        return list;
    if (text[at] == '\0') {
        at++;
        ReadExtendedHeader(text, at, list);
        // If no separator follows, `at` becomes `npos` and the loop below does not run.
        at = text.find_first_of("\\/", at);
    }
    while (at < text.size() && IsSeparator(text[at]) && list.servers.size() < MAX_SERVERS_PER_PACKET) {
        const bool ip6 = text[at] == '/';
        const size_t size = ip6 ? IPV6_RECORD : IPV4_RECORD;
        // Behind the separator an IPv4 record needs 6 + 1 = 7 bytes and an IPv6 record 18 + 1 =
        // 19.
        if ((ip6 && !extended) || text.size() - at - 1 < size + 1)
            break;
        const std::string_view record = text.substr(at + 1, size);
        list.servers.push_back(ip6 ? IPv6(record) : IPv4(record));
        // Steps over the whole record, since its binary bytes may have the value of a separator.
        at += 1 + size;
    }
    return list;
}

std::vector<netadr_t> ReadServerLinks(ByteSpan packet, size_t limit) {
    const std::string_view text = AsText(packet);
    std::vector<netadr_t> links;
    const size_t word = GETSERVERS_LINKS_RESPONSE.size();
    if (text.size() <= word || text[word] != '\0')
        return links;
    // The subtraction cannot wrap: `at` starts within the text and moves on by 24 only when 24
    // bytes were left.
    for (size_t at = word + 1; text.size() - at >= LINK_RECORD && links.size() < limit; at += LINK_RECORD) {
        const netadr_t ip4 = IPv4(text.substr(at, IPV4_RECORD));
        const netadr_t ip6 = IPv6(text.substr(at + IPV4_RECORD, IPV6_RECORD));
        links.push_back({.type = NETADR_IP_DUAL, .ip = ip4.ip, .ip6 = ip6.ip6, .port4 = ip4.port, .port6 = ip6.port});
    }
    return links;
}

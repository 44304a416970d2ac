#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "engine/network/address.h"

// The answers of a master server, read from the bytes after the out-of-band header. Pure.

/// The first words of the three answers, in the order in which they are told apart: each is a prefix of the raw
/// bytes, which run on into binary data.
inline constexpr std::string_view GETSERVERS_RESPONSE = "getserversResponse";
inline constexpr std::string_view GETSERVERS_LINKS_RESPONSE = "getserversExtResponseLinks";
inline constexpr std::string_view GETSERVERS_EXT_RESPONSE = "getserversExtResponse";

/// The most server records that one packet adds, and the longest label.
inline constexpr size_t MAX_SERVERS_PER_PACKET = 256;
inline constexpr size_t MAX_LABEL = 31;

struct ServerListPacket {
    /// The packet's number and the announced total, when its extended header is valid.
    std::optional<std::pair<int, int>> part;
    /// The label of a valid extended header.
    std::string label;
    /// That label was longer than MAX_LABEL characters.
    bool labelOverflow = false;
    /// NETADR_IP and NETADR_IP6 addresses, in the order of the packet.
    std::vector<netadr_t> servers;
};

/// A list of servers. Without `extended` an IPv6 record ends it. A record counts when it is whole and one more byte
/// follows it.
ServerListPacket ReadServerList(ByteSpan packet, bool extended);

/// The NETADR_IP_DUAL addresses of a links answer, at most `limit`; none if the byte after the word is not 0.
std::vector<netadr_t> ReadServerLinks(ByteSpan packet, size_t limit);

#pragma once

#include <string_view>

#include "engine/core/log.h"
#include "engine/network/address.h"

// Keeps host names resolved on a thread of its own, so that a frame never waits for a look-up. Call these on the main
// thread.
namespace Net {

/// The logger "server.net".
extern Log::Logger netLog;

/// A slot for one name. It lasts as long as the process. 0 is none: a user that holds it has yet to allocate one.
enum class DNSQuery : int { NONE };

/// NETADR_BAD where there is none. An address whose name had no port has port 0.
struct DNSResult {
    netadr_t ipv4{NETADR_BAD};
    netadr_t ipv6{NETADR_BAD};
};

DNSQuery AllocDNSQuery();

/// Has the name resolved now and every three minutes, for the families that the NET_ENABLEV4 and NET_ENABLEV6 bits
/// ask for. With neither the slot rests.
void SetDNSQuery(DNSQuery query, std::string_view hostname, int families);

/// The latest result, unless that is more than an hour old.
DNSResult GetDNSResult(DNSQuery query);

/// Waits for the thread to end. The next SetDNSQuery starts another.
void StopDNSResolver();

} // namespace Net

#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/unique_fd.h"
#include "engine/network/address.h"

namespace Testing {

/// A server played by the test: a UDP socket on the loopback address that sends what it is told and reports what
/// came.
class ScriptedServer {
public:
    /// On 127.0.0.1, or another address of the loopback network, in host order.
    explicit ScriptedServer(uint32_t host = INADDR_LOOPBACK);

    /// Where the client is to connect.
    std::string Address() const;
    uint16_t Port() const { return port_; }

    void Send(ByteSpan datagram, const netadr_t& to);
    /// An out-of-band packet: the mark, then the text.
    void SendText(std::string_view text, const netadr_t& to);

    /// The next datagram, if one is waiting.
    std::optional<Bytes> Poll();
    /// Where the last datagram came from.
    const netadr_t& Sender() const { return sender_; }

private:
    UniqueFd socket_;
    uint32_t host_;
    uint16_t port_ = 0;
    netadr_t sender_;
};

} // namespace Testing

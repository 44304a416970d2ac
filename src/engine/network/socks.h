#pragma once

#include <optional>

#include "common/bytes.h"
#include "common/result.h"
#include "common/unique_fd.h"
#include "engine/network/address.h"

struct SocksSettings {
    std::string server;
    uint16_t port;
    std::string username;
    std::string password;
};

/// A SOCKS5 relay for IPv4 datagrams (RFC 1928). Its handshake goes on a step at a time, as the relay answers, so that
/// the engine never waits for it; it relays for as long as the control connection is open. Main thread only.
class SocksRelay {
public:
    /// How long a relay has, from the start of the connection, to finish the handshake.
    static constexpr int HANDSHAKE_MILLISECONDS = 10'000;

    /// Continues a handshake on a control socket that is connecting, without blocking, to the relay.
    SocksRelay(UniqueFd control, SocksSettings settings, uint16_t localPort);

    /// Takes the handshake on as far as the relay has answered, waiting at most `milliseconds` for it. False once it
    /// has failed, as logged; a relay that has not finished within HANDSHAKE_MILLISECONDS is given up with a warning.
    bool Advance(int milliseconds = 0);

    /// Whether the handshake has finished, so that datagrams go through the relay.
    bool Relaying() const { return address_.has_value(); }
    /// Where the datagrams go, while relaying.
    const netadr_t& Address() const { return *address_; }

private:
    /// What the relay is expected to answer next.
    enum class Step : uint8_t { CONNECT, METHOD, PASSWORD, ASSOCIATE };

    Result<void> TakeStep(int milliseconds);
    Result<void> TakeAnswer(ByteSpan answer);
    Result<void> Request(Step next, const ByteWriter& request);

    UniqueFd control_;
    SocksSettings settings_;
    uint16_t localPort_;
    Step step_ = Step::CONNECT;
    int deadline_;
    std::optional<netadr_t> address_;
};

/// Begins to ask a server to relay the datagrams of a local port. Logs why it cannot.
std::optional<SocksRelay> NET_OpenSocks(const SocksSettings& settings, uint16_t localPort);

/// What precedes each datagram to or from the relay, naming the real peer. The request for a relay and its answer have
/// the same shape, with a version and a code in place of the first two zeros.
struct SocksHeader {
    static constexpr uint8_t TYPE_IP = 1;

    SocksHeader() = default;
    explicit SocksHeader(const netadr_t& peer);

    /// Whether it heads a whole datagram from an IPv4 peer.
    bool IsDatagram() const { return version == 0 && code == 0 && fragment == 0 && addressType == TYPE_IP; }

    netadr_t Peer() const;

    uint8_t version = 0;
    uint8_t code = 0;
    uint8_t fragment = 0;
    uint8_t addressType = 0;
    std::array<uint8_t, 4> ip{};
    uint16_t bigEndianPort = 0;
};
static_assert(sizeof(SocksHeader) == 10);

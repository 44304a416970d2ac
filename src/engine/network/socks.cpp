#include "engine/network/socks.h"

#include <netdb.h>

#include "common/result.h"
#include "engine/core/log.h"
#include "engine/network/socket_address.h"
#include "engine/network/udp_socket.h"

namespace {

constexpr uint8_t VERSION = 5;
constexpr uint8_t METHOD_NONE = 0;
constexpr uint8_t METHOD_PASSWORD = 2;
constexpr uint8_t PASSWORD_VERSION = 1;
constexpr uint8_t COMMAND_UDP_ASSOCIATE = 3;

/// Sends a request and returns the answer, which begins with `version` and a code.
Result<Bytes> Exchange(int control, ByteSpan request, uint8_t version) {
    if (send(control, request.data(), request.size(), MSG_NOSIGNAL) < 0)
        return Failure("send: %s", NET_ErrorString());
    Bytes answer(64);
    ssize_t size = recv(control, answer.data(), answer.size(), 0);
    if (size < 0)
        return Failure("recv: %s", NET_ErrorString());
    if (size < 2 || answer[0] != std::byte{version})
        return Failure("bad response");
    answer.resize(size);
    return answer;
}

/// An exchange whose answer is nothing but the version and the code.
Result<uint8_t> ExchangeCode(int control, const ByteWriter& request, uint8_t version) {
    Result<Bytes> answer = Exchange(control, request.View(), version);
    if (!answer)
        return answer.Error();
    if (answer->size() != 2)
        return Failure("bad response");
    return std::to_integer<uint8_t>(answer->back());
}

Result<void> SendPassword(int control, const SocksSettings& settings) {
    ByteWriter request;
    request.Write(PASSWORD_VERSION);
    for (std::string_view text : {settings.username.c_str(), settings.password.c_str()}) {
        text = text.substr(0, UINT8_MAX);
        request.Write(static_cast<uint8_t>(text.size()));
        request.Append(text);
    }
    Result<uint8_t> status = ExchangeCode(control, request, PASSWORD_VERSION);
    if (!status)
        return status.Error();
    return *status == 0 ? Result<void>() : Failure("authentication failed");
}

Result<void> Authenticate(int control, const SocksSettings& settings) {
    ByteWriter greeting;
    if (settings.username.empty() && settings.password.empty())
        greeting.Write(VERSION, uint8_t{1}, METHOD_NONE);
    else
        greeting.Write(VERSION, uint8_t{2}, METHOD_NONE, METHOD_PASSWORD);

    Result<uint8_t> method = ExchangeCode(control, greeting, VERSION);
    if (!method)
        return method.Error();
    if (*method == METHOD_PASSWORD)
        return SendPassword(control, settings);
    return *method == METHOD_NONE ? Result<void>() : Failure("request denied");
}

Result<netadr_t> Associate(int control, uint16_t localPort) {
    SocksHeader request({.port = localPort});
    request.version = VERSION;
    request.code = COMMAND_UDP_ASSOCIATE;
    Result<Bytes> answer = Exchange(control, BytesOf(request), VERSION);
    if (!answer)
        return answer.Error();
    if (int code = std::to_integer<int>((*answer)[1]); code != 0)
        return Failure("request denied: %i", code);

    ByteReader reader(*answer);
    auto relay = reader.Read<SocksHeader>();
    if (!reader.Ok())
        return Failure("bad response");
    if (relay.addressType != SocksHeader::TYPE_IP)
        return Failure("relay address is not IPV4: %i", relay.addressType);
    return relay.Peer();
}

Result<netadr_t> Handshake(int control, netadr_t server, const SocksSettings& settings, uint16_t localPort) {
    server.port = settings.port;
    if (SocketAddress address(server); connect(control, &address.any, address.size) != 0)
        return Failure("connect: %s", NET_ErrorString());
    if (Result<void> authenticated = Authenticate(control, settings); !authenticated)
        return authenticated.Error();
    return Associate(control, localPort);
}

} // namespace

SocksHeader::SocksHeader(const netadr_t& peer) : addressType(TYPE_IP), ip(peer.ip), bigEndianPort(htons(peer.port)) {}

netadr_t SocksHeader::Peer() const {
    return {.type = NETADR_IP, .ip = ip, .port = ntohs(bigEndianPort)};
}

std::optional<SocksRelay> NET_OpenSocks(const SocksSettings& settings, uint16_t localPort) {
    Log::Notice("Opening connection to SOCKS server.");
    UniqueFd control(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!control) {
        Log::Warn("NET_OpenSocks: socket: %s", NET_ErrorString());
        return std::nullopt;
    }

    HostLookup server(settings.server, NETADR_IP);
    if (server.addresses.empty()) {
        Log::Warn("NET_OpenSocks: gethostbyname: %s",
                  server.error != 0 ? gai_strerror(server.error) : "address type was not AF_INET");
        return std::nullopt;
    }

    Result<netadr_t> relay = Handshake(control.Get(), server.addresses.front(), settings, localPort);
    if (!relay) {
        Log::Notice("NET_OpenSocks: %s", relay.Error().message);
        return std::nullopt;
    }
    return SocksRelay{std::move(control), *relay};
}

/*
 * Sets up a SOCKS5 relay for UDP over a non-blocking TCP control connection. NET_OpenSocks starts
 * the connection and returns a SocksRelay, whose Advance must then be called repeatedly. Each call
 * polls the socket and, if it is ready, handles one step: connection, choice of method, password
 * if asked for, association. Request sends the next message and records which answer is due. The
 * last answer supplies the relay's address, which ends the handshake, while a failure or timeout
 * empties the control socket for good.
 */
#include "engine/network/socks.h"

#include <netdb.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/network/socket_address.h"
#include "engine/network/udp_socket.h"

namespace {

constexpr uint8_t VERSION = 5;
constexpr uint8_t METHOD_NONE = 0;
constexpr uint8_t METHOD_PASSWORD = 2;
constexpr uint8_t PASSWORD_VERSION = 1;
constexpr uint8_t COMMAND_UDP_ASSOCIATE = 3;

/// The code of an answer that is nothing but `version` and the code.
Result<uint8_t> Code(ByteSpan answer, uint8_t version) {
    if (answer.size() != 2 || answer[0] != std::byte{version})
        return Failure("bad response");
    return std::to_integer<uint8_t>(answer[1]);
}

ByteWriter Greeting(const SocksSettings& settings) {
    ByteWriter greeting;
    // The bytes are the version, the number of methods and the methods, so the count must match
    // what follows. If either credential is set, both methods are offered and the relay chooses.
    if (settings.username.empty() && settings.password.empty())
        greeting.Write(VERSION, uint8_t{1}, METHOD_NONE);
    else
        greeting.Write(VERSION, uint8_t{2}, METHOD_NONE, METHOD_PASSWORD);
    return greeting;
}

ByteWriter PasswordRequest(const SocksSettings& settings) {
    ByteWriter request;
    request.Write(PASSWORD_VERSION);
    // Each text follows a one-byte length, hence the cut at 255 bytes; going through c_str also
    // ends it at the first NUL. User "ab" with password "xyz" gives 1, 2, 'a', 'b', 3, 'x', 'y',
    // 'z'.
    for (std::string_view text : {settings.username.c_str(), settings.password.c_str()}) {
        text = text.substr(0, UINT8_MAX);
        request.Write(static_cast<uint8_t>(text.size()));
        request.Append(text);
    }
    return request;
}

ByteWriter AssociateRequest(uint16_t localPort) {
    SocksHeader request({.port = localPort});
    // These two replace the zeros that a datagram's header has in the same places.
    request.version = VERSION;
    request.code = COMMAND_UDP_ASSOCIATE;
    ByteWriter writer;
    writer.Append(BytesOf(request));
    return writer;
}

Result<netadr_t> RelayAddress(ByteSpan answer) {
    // The code is tested before the full header is read, so a refusal shorter than ten bytes still
    // reports its code.
    if (answer.size() < 2 || answer[0] != std::byte{VERSION})
        return Failure("bad response");
    if (int code = std::to_integer<int>(answer[1]); code != 0)
        return Failure("request denied: %i", code);

    ByteReader reader(answer);
    auto relay = reader.Read<SocksHeader>();
    if (!reader.Ok())
        return Failure("bad response");
    if (relay.addressType != SocksHeader::TYPE_IP)
        return Failure("relay address is not IPV4: %i", relay.addressType);
    return relay.Peer();
}

} // namespace

// The port is kept in network order because the struct is sent and received as raw bytes.
SocksHeader::SocksHeader(const netadr_t& peer) : addressType(TYPE_IP), ip(peer.ip), bigEndianPort(htons(peer.port)) {}

netadr_t SocksHeader::Peer() const {
    return {.type = NETADR_IP, .ip = ip, .port = ntohs(bigEndianPort)};
}

SocksRelay::SocksRelay(UniqueFd control, SocksSettings settings, uint16_t localPort)
    : control_(std::move(control)),
      settings_(std::move(settings)),
      localPort_(localPort),
      deadline_(Sys::Milliseconds() + HANDSHAKE_MILLISECONDS) {}

bool SocksRelay::Advance(int milliseconds) {
    if (Relaying())
        return true;
    if (!control_)
        return false;
    // The step comes before the deadline test, so an answer already waiting when time runs out
    // still counts.
    if (Result<void> step = TakeStep(milliseconds); !step) {
        Log::Notice("NET_OpenSocks: %s", step.Error().message);
        // With the socket emptied, later calls return false at once and log nothing more.
        control_ = {};
    } else if (!Relaying() && Sys::Milliseconds() >= deadline_) {
        Log::Warn("NET_OpenSocks: the SOCKS server did not answer within %d seconds", HANDSHAKE_MILLISECONDS / 1000);
        control_ = {};
    }
    return static_cast<bool>(control_);
}

/// Waits for the relay's answer, and goes on when it has come.
Result<void> SocksRelay::TakeStep(int milliseconds) {
    // A connecting socket becomes writable when the attempt ends, whether it succeeded or not;
    // after that, answers make it readable.
    pollfd watched{.fd = control_.Get(), .events = static_cast<short>(step_ == Step::CONNECT ? POLLOUT : POLLIN)};
    // With 300 ms left and 1,000 allowed, this waits 300. Past the deadline the negative rest
    // becomes 0, since poll would take a negative timeout as no limit. `milliseconds` itself must
    // not be negative.
    int ready = poll(&watched, 1, std::clamp(deadline_ - Sys::Milliseconds(), 0, milliseconds));
    // Nothing has come yet or a signal interrupted the wait; the step stays, and the next Advance
    // tries again.
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return {};
    if (ready < 0)
        return Failure("poll: %s", NET_ErrorString());

    if (step_ == Step::CONNECT) {
        int error = 0;
        socklen_t size = sizeof(error);
        // Being writable does not prove success, so the outcome is fetched here and put in errno,
        // where a failed call would have left it.
        getsockopt(control_.Get(), SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            errno = error;
            return Failure("connect: %s", NET_ErrorString());
        }
        return Request(Step::METHOD, Greeting(settings_));
    }

    Bytes answer(64);
    ssize_t size = recv(control_.Get(), answer.data(), answer.size(), 0);
    if (size < 0)
        return errno == EAGAIN ? Result<void>() : Failure("recv: %s", NET_ErrorString());
    // If the relay has closed the connection, the size is 0, and the empty answer is then rejected
    // as a bad response.
    answer.resize(size);
    return TakeAnswer(answer);
}

Result<void> SocksRelay::TakeAnswer(ByteSpan answer) {
    switch (step_) {
    case Step::METHOD: {
        Result<uint8_t> method = Code(answer, VERSION);
        if (!method)
            return method.Error();
        if (*method == METHOD_PASSWORD)
            return Request(Step::PASSWORD, PasswordRequest(settings_));
        // Any other method ends the handshake, including 255, by which a SOCKS5 server accepts
        // none of those offered.
        if (*method != METHOD_NONE)
            return Failure("request denied");
        return Request(Step::ASSOCIATE, AssociateRequest(localPort_));
    }
    case Step::PASSWORD: {
        Result<uint8_t> status = Code(answer, PASSWORD_VERSION);
        if (!status)
            return status.Error();
        if (*status != 0)
            return Failure("authentication failed");
        return Request(Step::ASSOCIATE, AssociateRequest(localPort_));
    }
    case Step::ASSOCIATE: {
        Result<netadr_t> relay = RelayAddress(answer);
        if (!relay)
            return relay.Error();
        // Having an address is what makes Relaying true, so it is set only once the whole answer
        // has been checked.
        address_ = *relay;
        return {};
    }
    // TakeStep deals with this step itself and never passes it on.
    case Step::CONNECT: break;
    }
    return Failure("bad response");
}

/// Sends a request, whose answer is awaited next. A few bytes always fit the socket's empty buffer.
Result<void> SocksRelay::Request(Step next, const ByteWriter& request) {
    ByteSpan bytes = request.View();
    // A partial send counts as failure, as nothing keeps the rest for later. MSG_NOSIGNAL turns a
    // closed connection into an error instead of a SIGPIPE that could end the process.
    if (send(control_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != std::ssize(bytes))
        return Failure("send: %s", NET_ErrorString());
    // Changed only after a successful send, so the step always names an answer that was really
    // asked for.
    step_ = next;
    return {};
}

std::optional<SocksRelay> NET_OpenSocks(const SocksSettings& settings, uint16_t localPort) {
    Log::Notice("Opening connection to SOCKS server.");
    UniqueFd control(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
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

    netadr_t relay = server.addresses.front();
    relay.port = settings.port;
    // A non-blocking connect usually reports EINPROGRESS, and TakeStep reads the outcome later. An
    // immediate success takes the same path, as the socket is then already writable.
    if (SocketAddress address(relay); connect(control.Get(), &address.any, address.size) != 0 && errno != EINPROGRESS) {
        Log::Notice("NET_OpenSocks: connect: %s", NET_ErrorString());
        return std::nullopt;
    }
    return SocksRelay(std::move(control), settings, localPort);
}

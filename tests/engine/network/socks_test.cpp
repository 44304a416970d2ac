#include "engine/network/socks.h"

#include <sys/socket.h>

#include <thread>

#include <gtest/gtest.h>

#include "engine/network/socket_address.h"
#include "support/core/log_capture.h"

namespace {

using namespace std::string_literals;

struct Exchange {
    std::string request;
    std::string reply;
};

/// Reads up to `size` bytes, for as long as they come.
std::string ReceiveUpTo(int fd, size_t size) {
    std::string text(size, '\0');
    size_t have = 0;
    // An error gives -1, which counts as 0 so that it cannot shrink `have`. It ends the loop, as
    // does the 0 of a closed connection.
    for (ssize_t got = 1; have < size && got > 0; have += std::max<ssize_t>(got, 0))
        got = recv(fd, text.data() + have, size - have, 0);
    return text.substr(0, have);
}

/// Opens a relay with a server that expects each request of the script in turn and gives its reply. Returns what the
/// server was sent.
std::string Handshake(const std::vector<Exchange>& script, const SocksSettings& settings,
                      std::optional<SocksRelay>& relay) {
    UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    SocketAddress address(netadr_t{.type = NETADR_IP, .ip = {127, 0, 0, 1}});
    EXPECT_EQ(bind(listener.Get(), &address.any, address.size), 0);
    EXPECT_EQ(listen(listener.Get(), 1), 0);
    // The bind names no port, so the system picks a free one, and getsockname fetches it for the
    // settings below.
    EXPECT_EQ(getsockname(listener.Get(), &address.any, &address.size), 0);

    std::string received;
    std::thread server([&] {
        UniqueFd peer(accept(listener.Get(), nullptr, nullptr));
        timeval limit{.tv_sec = 60};
        setsockopt(peer.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        for (const auto& [request, reply] : script) {
            received += ReceiveUpTo(peer.Get(), request.size());
            // If the client has already hung up, the send fails quietly instead of killing the
            // test with SIGPIPE.
            send(peer.Get(), reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    });
    SocksSettings to = settings;
    to.server = "127.0.0.1";
    to.port = address.ToNetadr().port;
    relay = NET_OpenSocks(to, 27960);
    while (relay && !relay->Relaying()) {
        if (!relay->Advance(100))
            relay.reset();
    }
    // The thread writes `received`, so it must end before the text is read.
    server.join();
    return received;
}

TEST(Socks, SpeaksTheHandshakeAndSaysWhyItFails) {
    // The `s` suffix keeps the zero bytes, at which a plain literal would end. The last two bytes
    // of these two are a port, high byte first: 6d 38 is the 27960 passed to NET_OpenSocks, 12 34
    // the 4660 expected in the relay's address.
    const std::string associate = "\x05\x03\x00\x01\x00\x00\x00\x00\x6d\x38"s;
    const std::string relayed = "\x05\x00\x00\x01\x7f\x00\x00\x01\x12\x34"s;
    const std::string password = "\x05\x02\x00\x02"s, none = "\x05\x01\x00"s;
    const struct {
        std::string username, password;
        std::vector<Exchange> script;
        std::string outcome;
    } cases[] = {
        // A user name alone still asks for the password method, and sends an empty password.
        {"nobody", "", {{password, "\x05\x02"}, {"\x01\x06nobody\x00"s, "\x01\x00"s}, {associate, relayed}}, ""},
        {"", "", {{none, "\x05\x00"s}, {associate, relayed}}, ""},
        {"u", "p", {{password, "\x05\x02"}, {"\x01\x01u\x01p", "\x01\x01"}}, "NET_OpenSocks: authentication failed"},
        {"", "", {{none, "\x05\xFF"}}, "NET_OpenSocks: request denied"},
        {"", "", {{none, "\x04\x00"s}}, "NET_OpenSocks: bad response"},
        {"", "", {{none, "\x05\x00"s}, {associate, "\x05\x02\x00\x01"s}}, "NET_OpenSocks: request denied: 2"},
        {"",
         "",
         {{none, "\x05\x00"s}, {associate, "\x05\x00\x00\x04"s + std::string(18, '\0')}},
         "NET_OpenSocks: relay address is not IPV4: 4"},
    };
    for (const auto& [username, secret, script, outcome] : cases) {
        Testing::LogCapture log;
        std::optional<SocksRelay> relay;
        std::string expected;
        for (const Exchange& exchange : script)
            expected += exchange.request;
        EXPECT_EQ(Handshake(script, {.username = username, .password = secret}, relay), expected) << outcome;
        EXPECT_EQ(log.Text(), "Opening connection to SOCKS server." + (outcome.empty() ? "" : '\n' + outcome));
        if (outcome.empty())
            EXPECT_EQ(relay ? Net::AddressToString(relay->Address(), true) : "none", "127.0.0.1:4660");
        else
            EXPECT_FALSE(relay) << outcome;
    }
}

} // namespace

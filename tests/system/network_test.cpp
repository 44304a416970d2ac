/*
 * Runs the real engine and checks its sockets from outside, through its log, its cvars and a
 * loopback listener. The first test reads the ports and qport after start and again after
 * net_restart. The second plays a SOCKS relay that accepts and stays silent, then uses the order
 * of log lines to show that the console kept working.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>

#include <gmock/gmock.h>

#include "common/unique_fd.h"
#include "system/harness/engine.h"

using namespace Testing;
using testing::AllOf;
using testing::HasSubstr;

TEST(Network, OpensItsSocketsAtStartAndAgainOnRestart) {
    // 70000 lies above UINT16_MAX, 65535, so the engine cannot keep it.
    Engine engine({.settings = {{"net_qport", "70000"}}});
    engine.WaitUntilReady();
    EXPECT_THAT(engine.Log(),
                AllOf(HasSubstr("Opening IP6 socket: [::1]:*\n"), HasSubstr("Opening IP socket: 127.0.0.1:*\n")));
    EXPECT_NE(engine.Get("net_currentPort"), "0");

    // A qport out of range is replaced by a random one, which then stays.
    const int qport = std::stoi(engine.Get("net_qport"));
    EXPECT_TRUE(qport >= 0 && qport <= UINT16_MAX) << qport;
    EXPECT_EQ(engine.Run("set net_qport 5"), "net_qport can only be set at program initalization.");

    // With net_enabled at 1, the restart leaves only the IPv4 socket open, and the IPv6 port reads
    // 0.
    engine.Run("set net_enabled 1; net_restart");
    EXPECT_EQ(engine.Get("net_currentPort6"), "0");
    EXPECT_NE(engine.Get("net_currentPort"), "0");
}

TEST(Network, GivesUpASilentSocksRelayAndAnswersMeanwhile) {
    // A relay that takes the connection and never says a word.
    const UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port 0 lets the kernel pick a free port; getsockname below reads it back for net_socksPort.
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.Get(), 1), 0);
    ASSERT_EQ(getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);

    Engine engine({.settings = {{"net_socksEnabled", "1"},
                                {"net_socksServer", "127.0.0.1"},
                                {"net_socksPort", std::to_string(ntohs(address.sin_port))}}});
    pollfd waiting{.fd = listener.Get(), .events = POLLIN, .revents = 0};
    ASSERT_EQ(poll(&waiting, 1, ChildProcess::TIMEOUT_SECONDS * 1000), 1) << "The engine did not connect to the relay";
    // Held until the test ends, since closing it would end the silence early. The poll above has
    // seen a connection, so accept does not wait for one.
    const UniqueFd relay(accept(listener.Get(), nullptr, nullptr));
    const auto accepted = std::chrono::steady_clock::now();

    EXPECT_THAT(engine.Run("echo answered while the relay is silent"), HasSubstr("answered while the relay is silent"));
    const std::string warning = "Warn: NET_OpenSocks: the SOCKS server did not answer within 10 seconds";
    engine.WaitFor(warning);
    // Ten seconds of the engine's own timeout, with five to spare for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - accepted, std::chrono::seconds(15));
    const std::string log = engine.Log();
    EXPECT_LT(log.find("answered while the relay is silent"), log.find(warning)) << "The console waited for the relay";
}

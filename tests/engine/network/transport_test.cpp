/*
 * Sends datagrams through real UDP sockets in a private network, and through the loopback inside
 * the process, and checks what comes out on the other side. The Sockets tests open their sockets
 * with NET_Config, send, and then poll with Receive, which leaves the datagram in the fixture's
 * `packet` for Netchan_Process and the address checks. Hooks, handlers, settings and loopback
 * queues are global, so the fixture puts them back after each test. The Loopback tests need no
 * sockets, but they count on queues that start empty.
 */
#include <poll.h>

#include <algorithm>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "engine/core/cvar_registry.h"
#include "engine/network/config.h"
#include "engine/network/netchan.h"
#include "engine/network/open_sockets.h"
#include "engine/network/packet.h"
#include "engine/network/socket_address.h"
#include "engine/network/udp_socket.h"
#include "support/child_process.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/private_network.h"
#include "support/temp_dir.h"

namespace {

netadr_t Address(std::string_view text) {
    netadr_t address;
    NET_StringToAdr(text, address);
    return address;
}

// Neighbouring bytes differ by 7, modulo 256, so a fragment put in the wrong place shows: a shift
// of 1300 bytes changes each value by 140. The salt tells messages of the same size apart.
Bytes Pattern(size_t size, int salt) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = std::byte(i * 7 + salt);
    return bytes;
}

// Netchan_Transmit may return with fragments still to send, so this goes on until the channel
// reports none. The receiver then has the whole message on its way.
void SendWhole(netchan_t& chan, ByteSpan message) {
    Netchan_Transmit(chan, message);
    while (chan.unsentFragments)
        Netchan_TransmitNextFragment(chan);
}

/// Takes whatever waits on the loopback, for either side.
void DrainLoopback() {
    Sys::PacketEvent packet;
    while (NET_GetLoopPacket(NETSRC_CLIENT, packet) || NET_GetLoopPacket(NETSRC_SERVER, packet)) {
    }
}

/// A server's sockets in a network of their own, where they can talk to themselves. It closes them at its end, and
/// leaves the settings, hooks and handlers as it found them.
class Sockets : public testing::Test {
protected:
    Sockets() {
        Net::serverHooks.running = [] { return true; };
    }
    ~Sockets() override {
        // The hooks are emptied first, so that the sockets close with no server reported as
        // running. The loopback is drained before the saved hooks return, as a packet left there
        // would reach a later test.
        Net::serverHooks = {};
        NET_Config(false);
        DrainLoopback();
        Net::serverHooks = hooks;
        Net::packetHandlers = handlers;
        // The sockets took the families from the settings; the settings themselves come back after this.
        Net::enabled = enabled;
    }

    // The network is made once for the suite, so what one test adds to it, such as the link `lan`,
    // is still there for the next.
    static void SetUpTestSuite() { network = std::make_unique<Testing::PrivateNetwork>(); }
    static void TearDownTestSuite() { network.reset(); }

    /// Waits for the next datagram.
    std::string_view Receive() {
        // The text returned is a view into `packet`, and the next call overwrites it. Whoever
        // needs it longer must copy it.
        for (int deadline = Sys::Milliseconds() + 60'000; Sys::Milliseconds() < deadline; Sys::SleepMilliseconds(1)) {
            if (NET_GetPacket(packet))
                return AsText(packet.message.Content());
        }
        throw std::runtime_error("no datagram came; the log:\n" + log.Text());
    }

    Testing::CvarGuard cvars;
    // These copies are taken before the constructor's body installs its own hook, so they hold the
    // state from before the test.
    const Net::ServerHooks hooks = Net::serverHooks;
    const Net::PacketHandlers handlers = Net::packetHandlers;
    const int enabled = Net::enabled;
    Sys::PacketEvent packet;
    Testing::LogCapture log;
    /// Every test of the suite runs in it, and the rest of the program outside.
    static inline std::unique_ptr<Testing::PrivateNetwork> network;
};

TEST_F(Sockets, AServerTakesTheNextFreePortAndAClientAny) {
    // Both sockets are held to the end of the test to keep their ports busy. The IPv4 search
    // therefore moves on to 27961. The IPv6 setting of 80 is expected to lead to 1025, one past
    // the port held here, so the search does not start at 80 itself.
    auto taken = NET_IPSocket("", PORT_SERVER);
    auto taken6 = NET_IP6Socket("", 1024);
    Cvar::SetValue("net_port6", "80");
    NET_Config(true);
    EXPECT_EQ(Cvar::GetValue("net_currentPort"), "27961");
    EXPECT_EQ(Cvar::GetValue("net_currentPort6"), "1025");
    EXPECT_TRUE(log.Contains("Opening IP6 socket: [::]:1024"));

    // Without the `running` hook this is a client, which asks for any port. With net_enabled at 1
    // no IPv6 port is left, so the 1025 from above must go back to 0.
    Net::serverHooks = {};
    Cvar::SetValue("net_enabled", "1");
    NET_Config(true);
    EXPECT_TRUE(log.Contains("Opening IP socket: 0.0.0.0:*"));
    EXPECT_EQ(Cvar::GetValue("net_currentPort6"), "0");
}

TEST_F(Sockets, MessagesCrossInFragmentsOverBothFamilies) {
    NET_Config(true);
    for (const char* host : {"127.0.0.1", "::1"}) {
        netchan_t client, server;
        Netchan_Setup(client, NETSRC_CLIENT, Address(host), 0);
        Netchan_Setup(server, NETSRC_SERVER, Address(host), 0);
        // An unfragmented message has 6 bytes of header, a fragment 10. A full fragment of 1300
        // bytes promises another, so a message of exactly 1300 needs an empty one to end it: 1310,
        // then 10.
        for (auto [size, datagrams] :
             {std::pair{1299, std::vector{1305}}, {1300, {1310, 10}}, {2600, {1310, 1310, 10}}}) {
            SendWhole(client, Pattern(size, size));
            for (int expected : datagrams) {
                EXPECT_EQ(std::ssize(Receive()), expected);
                // Only the last fragment completes the message. Comparing sizes is enough to spot
                // it, since the last size in each list occurs there once.
                EXPECT_EQ(Netchan_Process(server, packet.message), expected == datagrams.back());
            }
            EXPECT_EQ(ToBytes(packet.message.Unread()), Pattern(size, size));
            EXPECT_TRUE(NET_CompareAdr(packet.from, Address(host)));
        }
    }
}

/// What the handlers were given, as side and text.
std::vector<std::string> delivered;

void Take(char side, const msg_t& message) {
    delivered.push_back(side + std::string(AsText(message.Content())));
}

/// Waits for a datagram and hands it on.
void DeliverOne() {
    for (int deadline = Sys::Milliseconds() + 60'000; !Net::DeliverNextPacket(); Sys::SleepMilliseconds(1)) {
        if (Sys::Milliseconds() > deadline)
            throw std::runtime_error("no datagram came");
    }
}

TEST_F(Sockets, PacketsGoToTheServerWhileOneRunsAndToTheSideThatTheOtherAddressed) {
    delivered.clear();
    NET_Config(true);
    Net::packetHandlers = {
        .server =
            [](const netadr_t&, msg_t& message) {
                Take('s', message);
                // A handler that takes the next packet itself does not lose the one that it holds.
                if (AsText(message.Content()) == "first") {
                    // "second" was sent before "first" was handled, so it arrives inside this
                    // call. Recording "first" again afterwards shows that the outer message was
                    // not overwritten.
                    DeliverOne();
                    Take('s', message);
                }
            },
        .client = [](const netadr_t&, msg_t& message) { Take('c', message); },
    };
    netadr_t self = Address("127.0.0.1");
    for (const char* text : {"first", "second"})
        Sys_SendPacket(AsBytes(text), self);
    DeliverOne();
    EXPECT_EQ(delivered, (std::vector<std::string>{"sfirst", "ssecond", "sfirst"}));

    delivered.clear();
    // A loopback packet goes to the side opposite its sender. The client's queue is delivered
    // first, which is why "cdown" is expected before "sup" although it was sent later.
    NET_SendPacket(NETSRC_CLIENT, AsBytes("up"), {NETADR_LOOPBACK});
    NET_SendPacket(NETSRC_SERVER, AsBytes("down"), {NETADR_LOOPBACK});
    Net::DeliverLoopbackPackets();
    // With no server running, "lost" has no taker and must vanish, while a datagram from the
    // network goes to the client's handler.
    Net::serverHooks = {};
    NET_SendPacket(NETSRC_CLIENT, AsBytes("lost"), {NETADR_LOOPBACK});
    Net::DeliverLoopbackPackets();
    Sys_SendPacket(AsBytes("stray"), self);
    DeliverOne();
    EXPECT_EQ(delivered, (std::vector<std::string>{"cdown", "sup", "cstray"}));
}

TEST_F(Sockets, ADatagramThatFillsTheBufferIsDropped) {
    NET_Config(true);
    // A datagram as long as the buffer cannot be told from one that was cut to fit, so it has to
    // be dropped. Receive then yields the one sent after it.
    Sys_SendPacket(Bytes(MAX_MSGLEN), Address("127.0.0.1"));
    Net::OutOfBandPrint(NETSRC_CLIENT, Address("127.0.0.1"), "getinfo %s\nbody", "xxx");
    EXPECT_EQ(Receive(), "\xFF\xFF\xFF\xFFgetinfo xxx\nbody");
    EXPECT_EQ(Net::ReadOutOfBandLine(packet.message), "getinfo xxx");
    EXPECT_TRUE(log.Contains("Oversize packet from 127.0.0.1"));
}

TEST_F(Sockets, AServerHearsBroadcastsAndTheGroupAlsoAfterARestart) {
    // The far end must be up for `lan` to have a carrier, and the default route gives broadcasts a
    // way out. `nodad` makes the IPv6 address usable at once. The multicast route appears some
    // time after the link is up, hence the wait.
    Testing::Shell(
        "ip link add lan type veth peer name far && ip link set far up && ip link set lan up && "
        "ip address add 10.1.0.1/24 dev lan && ip route add default dev lan && "
        "ip address add fd00::1/64 dev lan nodad && "
        "until ip -6 route show table local | grep -q 'ff00.*lan'; do sleep 0.05; done");
    Cvar::SetValue("net_mcast6iface", "lan");
    // Bound to one address, the IPv6 socket needs a second one for the group.
    for (const char* bound : {"::", "fd00::1"}) {
        Cvar::SetValue("net_ip6", bound);
        NET_Restart_f();
        for (netadrtype_t type : {NETADR_BROADCAST, NETADR_MULTICAST6}) {
            // The text names the bound address and the type, so a late or repeated datagram from
            // another round is passed over and not taken for this one.
            std::string text = Str::Format("%s %d", bound, type);
            Sys_SendPacket(AsBytes(text), {.type = type, .port = PORT_SERVER});
            while (Receive() != text) {
            }
        }
        // The group is left here so that the restart in the next round has to join it anew.
        NET_LeaveMulticast6();
    }
    EXPECT_FALSE(log.Contains("Couldn't")) << log.Text();

    // An IPv4 address cannot name an IPv6 group, so multicast is expected to be switched off while
    // both families stay on.
    Cvar::SetValue("net_mcast6addr", "1.2.3.4");
    NET_Restart_f();
    EXPECT_EQ(Net::enabled, NET_ENABLEV4 | NET_ENABLEV6 | NET_DISABLEMCAST);
}

TEST_F(Sockets, APacketPassesARealSocksRelay) {
    Testing::TempDir dir;
    std::string config = dir.Write("danted.conf", R"(
        logoutput: stderr
        internal: 127.0.0.1 port = 1080
        external: 127.0.0.1
        socksmethod: none
        clientmethod: none
        client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }
        socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 }
    )");
    Testing::ChildProcess relay({.command = {"/usr/sbin/danted", "-f", config, "-p", dir.Path("pid")}});
    ASSERT_TRUE(relay.WaitForOutput([](std::string_view text) { return text.find("running") != text.npos; }))
        << relay.Output();
    // A user name makes the client offer the password method beside the one without a login. This
    // relay accepts only the latter, so it must choose that.
    Testing::RunCommands("set net_socksEnabled 1; set net_socksServer 127.0.0.1; set net_socksUsername nobody");
    NET_Config(true);
    // The handshake goes on as packets are looked for.
    for (int deadline = Sys::Milliseconds() + 60'000; openSockets.socks && !openSockets.socks->Relaying();) {
        ASSERT_LT(Sys::Milliseconds(), deadline) << log.Text();
        NET_GetPacket(packet);
        Sys::SleepMilliseconds(1);
    }
    ASSERT_TRUE(openSockets.socks) << log.Text();

    // The relay forwards from a port of its own; an answer to that port comes back wrapped, as from ourselves.
    netadr_t self = Address("127.0.0.1");
    auto far = NET_IPSocket("127.0.0.1", 4000);
    Sys_SendPacket(AsBytes("out"), Address("127.0.0.1:4000"));
    // Waiting with a limit turns a lost packet into a failure that shows both logs.
    pollfd waiting{far->fd.Get(), POLLIN};
    ASSERT_EQ(poll(&waiting, 1, 60'000), 1) << log.Text() << relay.Output();
    SocketAddress sender;
    char text[16] = "";
    recvfrom(far->fd.Get(), text, sizeof(text) - 1, 0, &sender.any, &sender.size);
    EXPECT_STREQ(text, "out");
    // A port other than ours shows that the datagram came by way of the relay and not straight
    // from our socket.
    EXPECT_NE(sender.ToNetadr().port, self.port);

    sendto(far->fd.Get(), "back", 4, 0, &sender.any, sender.size);
    EXPECT_EQ(Receive(), "back");
    EXPECT_EQ(Net::AddressToString(packet.from, true), "127.0.0.1:4000");
}

TEST_F(Sockets, UnderLossAndDisorderMessagesArriveWholeOnceAndInOrder) {
    NET_Config(true);
    // The seed is fixed and the generator's sequence is set by the standard, so each run loses and
    // swaps the same datagrams.
    std::mt19937 random(7);
    netchan_t server, client;
    Netchan_Setup(server, NETSRC_SERVER, Address("127.0.0.1"), 0);
    Netchan_Setup(client, NETSRC_CLIENT, Address("127.0.0.1"), 0);
    // Every size that is a multiple of 650, up to three fragments and an empty one.
    auto message = [](int sequence) { return Pattern(sequence * 650 % 4550, sequence); };

    std::vector<Bytes> wire;
    for (int sequence = 1; sequence <= 500; sequence++) {
        size_t size = message(sequence).size();
        SendWhole(server, message(sequence));
        // Takes as many datagrams as the message made, to keep in step with the sender: 650 bytes
        // make one, 1950 make two, and 3900 make three full ones and an empty one.
        for (size_t datagram = 0; datagram <= (size < FRAGMENT_SIZE ? 0 : size / FRAGMENT_SIZE); datagram++) {
            Bytes received = ToBytes(AsBytes(Receive()));
            int luck = random() % 10;
            // Of ten datagrams, about one is lost and one doubled. Another is swapped with the one
            // two places before it, so that A B C D becomes A D C B.
            wire.insert(wire.end(), luck == 0 ? 0 : luck == 1 ? 2 : 1, received);
            if (luck == 2 && wire.size() > 3)
                std::swap(wire.back(), wire.end()[-3]);
        }
    }

    int last = 0, arrived = 0;
    for (const Bytes& datagram : wire) {
        packet.message.Assign(datagram);
        if (Netchan_Process(client, packet.message)) {
            // The gap since the last whole message must be reported as dropped: after 4, the
            // arrival of 7 means 2. As this may not be negative, no message can come twice or
            // after a newer one.
            EXPECT_EQ(client.dropped, client.incomingSequence - last - 1);
            ASSERT_GE(client.dropped, 0);
            last = client.incomingSequence;
            // The channel's sequence numbers match the loop's, which start at 1, so the number
            // alone is enough to rebuild the expected bytes.
            EXPECT_EQ(ToBytes(packet.message.Unread()), message(last));
            arrived++;
        }
    }
    // The lower bound catches a channel that refuses too much, the upper one a wire that lost too
    // little to test anything.
    EXPECT_GT(arrived, 200);
    EXPECT_LT(arrived, 450);
}

TEST(Loopback, KeepsTheNewestSixteenWhateverTheirSize) {
    Testing::LogCapture log;
    NET_SendPacket(NETSRC_CLIENT, Bytes(MAX_MSGLEN + 1), {NETADR_LOOPBACK});
    EXPECT_EQ(log.Text(), "Com_EventLoop: oversize packet");
    for (int i = 1; i <= 17; i++)
        NET_SendPacket(NETSRC_CLIENT, Pattern(i * 1000 + 5, i), {NETADR_LOOPBACK});
    Sys::PacketEvent packet;
    EXPECT_FALSE(NET_GetLoopPacket(NETSRC_CLIENT, packet));
    // Seventeen packets went into sixteen places, so the first is gone and reading starts at the
    // second, oldest first. The oversize one never took a place.
    for (int i = 2; i <= 17; i++) {
        ASSERT_TRUE(NET_GetLoopPacket(NETSRC_SERVER, packet));
        EXPECT_EQ(ToBytes(packet.message.Content()), Pattern(i * 1000 + 5, i));
    }
    EXPECT_FALSE(NET_GetLoopPacket(NETSRC_SERVER, packet));
}

TEST(Loopback, AnOutOfBandTextGoesToTheOtherSideAndToABotNowhere) {
    Net::OutOfBandPrint(NETSRC_SERVER, {NETADR_BOT}, "getchallenge");
    Net::OutOfBandPrint(NETSRC_SERVER, {NETADR_LOOPBACK}, "getchallenge");
    Sys::PacketEvent packet;
    ASSERT_TRUE(NET_GetLoopPacket(NETSRC_CLIENT, packet));
    EXPECT_EQ(AsText(packet.message.Content()), "\xFF\xFF\xFF\xFFgetchallenge");
    EXPECT_EQ(packet.from.type, NETADR_LOOPBACK);
    // The one packet taken above was the loopback's. A second one here would be the text meant for
    // the bot.
    EXPECT_FALSE(NET_GetLoopPacket(NETSRC_CLIENT, packet));
}

} // namespace

/*
 * Runs the server's frames against one client and checks when messages go out and what they hold.
 * The fixture builds a level in the globals svs and sv without a game module or real sockets, and
 * tests move svs.time by hand to the client's nextSnapshotAt before a frame. Progress is read from
 * the net channel's sequence number, the send queue and the ring of reliable commands. A last
 * test, without the fixture, waits on a real socket.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/network/config.h"
#include "engine/network/delta.h"
#include "engine/network/open_sockets.h"
#include "engine/network/packet.h"
#include "engine/network/socket_address.h"
#include "engine/server/cvars.h"
#include "engine/server/level.h"
#include "engine/server/messages.h"
#include "engine/server/server.h"
#include "engine/server/state.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/drop.h"

namespace {

/// A running level without a module, whose one client is far away on the internet.
struct Frames : testing::Test {
    Testing::CvarGuard cvars;

    Frames() {
        SV_Setup();
        Com_RegisterFrameCvars();
        Cvar::SetValue("net_enabled", "0");
        Cvar::SetValueForce("sv_running", "1");
        Cvar::SetValue("sv_maxRate", "0");
        MSG_InitNetcodeTables({{"time", 112, 32}}, 600);
        svs.clients = std::vector<client_t>(1);
        svs.snapshotEntityRing.assign(2048, entityState_t{});
        svs.time = 10'000;
        sv.state = SS_GAME;
        sv.lastSnapshot.assign(MAX_GENTITIES, 0);
        client().state = CS_ACTIVE;
        client().rate = 10'000;
        client().snapshotInterval = 50;
        // The address has to be a remote one, since a loopback client isn't held to its rate.
        Netchan_Setup(client().netchan, NETSRC_SERVER, {.type = NETADR_IP, .ip = {192, 0, 2, 1}}, 1);
    }
    ~Frames() override {
        svs = serverStatic_t();
        sv = serverLevel_t();
        // What went to a client on the loopback is not the next test's.
        Sys::PacketEvent packet;
        while (NET_GetLoopPacket(NETSRC_CLIENT, packet)) {
        }
    }

    client_t& client() { return svs.clients[0]; }
    // The sequence starts at 1 and names the next message, so one less is the number of the last
    // message sent, or 0 before the first.
    int Sent() const { return svs.clients[0].netchan.outgoingSequence - 1; }
};

} // namespace

TEST_F(Frames, SpaceSnapshotsByTheIntervalOrByTheRate) {
    struct Case {
        int rate;
        const char* maxRate;
        clientState_t state;
        netadrtype_t type;
        int wait;
        bool rateLimited;
    };
    // A message of the head alone and a snapshot without entities has a few bytes: the rate's share is 48 ms and those.
    for (const Case& c : {Case{10'000, "0", CS_ACTIVE, NETADR_IP, 50, false},
                          {1'000, "0", CS_ACTIVE, NETADR_IP, -1, true},
                          {10'000, "0", CS_CONNECTED, NETADR_IP, 1000, false},
                          {1'000, "0", CS_ACTIVE, NETADR_LOOPBACK, -1, false},
                          {90'000, "500", CS_ACTIVE, NETADR_IP, -1, true}}) {
        client().rate = c.rate;
        client().state = c.state;
        client().netchan.remoteAddress.type = c.type;
        // All cases share the client, so the flag from the case before has to be cleared.
        client().rateLimited = false;
        Cvar::SetValue("sv_maxRate", c.maxRate);
        SV_SendClientSnapshot(client());
        // The snapshot just sent is stored under its sequence number in a ring of PACKET_BACKUP
        // entries.
        const int size = client().snapshots[Sent() % PACKET_BACKUP].messageSize + 1;
        // At 1000 bytes per second each byte costs 1 ms, so a message of 10 bytes waits 58 ms,
        // longer than the interval of 50. At 10000 it would be about 6 ms, and the interval
        // decides.
        const int wait = c.type == NETADR_LOOPBACK ? -1 : c.wait < 0 ? (size * 1000 + 48000) / 1000 : c.wait;
        EXPECT_EQ(client().nextSnapshotAt - svs.time, wait) << c.rate << " " << c.maxRate << " " << c.state;
        EXPECT_EQ(client().rateLimited, c.rateLimited) << c.rate;
    }
    // The last case left 500 here, and sending the snapshot wrote the raised value back.
    EXPECT_EQ(Cvar::GetValue("sv_maxRate"), "1000") << "a limit below 1000 is raised when it is used";
}

TEST_F(Frames, SendTheRestOfAFragmentedMessageBeforeAnythingNew) {
    Bytes big(3 * FRAGMENT_SIZE);
    Netchan_Transmit(client().netchan, big);
    // Taken while the big message is still going out. It isn't counted yet, because the sequence
    // moves on when a message is complete.
    const int before = Sent();
    SV_SendClientSnapshot(client()); // waits behind the fragments
    ASSERT_EQ(client().sendQueue.size(), 1u);

    int frames = 0;
    while ((client().netchan.unsentFragments || !client().sendQueue.empty()) && frames < 10) {
        // Jumps to the moment the client is next due, since the frame itself is given 0 ms.
        svs.time = client().nextSnapshotAt;
        const int sent = Sent();
        SV_Frame(0);
        frames++;
        if (client().netchan.unsentFragments) {
            EXPECT_EQ(Sent(), sent) << "only a fragment went";
        }
        EXPECT_GT(client().nextSnapshotAt, svs.time) << "each fragment waits for the rate";
    }
    EXPECT_EQ(frames, 2) << "the second and the third fragment, and then the last piece with the queued message";
    EXPECT_EQ(Sent(), before + 2) << "the big message and the queued one";
    svs.time = client().nextSnapshotAt;
    SV_Frame(0);
    EXPECT_EQ(Sent(), before + 3) << "then snapshots again";
}

TEST_F(Frames, SendALongConfigStringInPieces) {
    sv.configStrings.fill("");
    SV_SetConfigstring(700, std::string(2400, 'x'));
    SV_Frame(0);
    std::vector<std::string> pieces;
    for (int n = client().commandAcknowledged + 1; n <= client().commandSequence; n++) {
        // The index follows the command word, so it is found at position 4 after bcs0 and at 2
        // after cs. When it is missing, find returns a huge number, which fails the comparison.
        if (const std::string& command = client().commandRing[n % MAX_RELIABLE_COMMANDS]; command.find(" 700 ") < 5)
            pieces.push_back(command.substr(0, command.find(' ')) + " " + std::to_string(command.size()));
    }
    // Each command has 10 characters before the text and a closing quote after it: 10 + 990 + 1 =
    // 1001, and 10 + 420 + 1 = 431 for the rest.
    EXPECT_EQ(pieces, (std::vector<std::string>{"bcs0 1001", "bcs1 1001", "bcs2 431"}));
    EXPECT_EQ(client().commandSent, client().commandSequence) << "all went out with the frame's message";
}

TEST_F(Frames, NeverSendAGameStateThatOverflowed) {
    // 38 strings of 1000 characters are more than one game state message can hold.
    for (int index = 2; index < 40; index++)
        SV_SetConfigstring(index, std::string(1000, 'x'));
    client().state = CS_CONNECTED;
    Testing::LogCapture log;
    Testing::DropMessage([&] { SV_SendClientGameState(client()); });
    EXPECT_TRUE(log.Contains("msg overflowed for")) << log.Text();
    EXPECT_EQ(Sent(), 0) << "nothing went out";
    EXPECT_EQ(client().state, CS_ZOMBIE);
}

TEST_F(Frames, MakeAFrameRateBelowOneTen) {
    // Zero is replaced by 10 in the cvar itself once a frame runs. The values below ask
    // SV_FrameRate directly, which keeps to 1 to 1000.
    Cvar::SetValue("sv_fps", "0");
    SV_Frame(0);
    EXPECT_EQ(Cvar::GetValue("sv_fps"), "10");
    for (auto [asked, got] : {std::pair{"-5", 1}, {"40", 40}, {"5000", 1000}}) {
        Cvar::SetValue("sv_fps", asked);
        EXPECT_EQ(SV_FrameRate(), got) << asked;
    }
}

TEST(ServerSleep, EndsWhenAPacketArrivesAndNeedsASocket) {
    const Testing::CvarGuard cvars;
    Cvar::SetValue("net_enabled", "0");
    NET_Config(true);
    EXPECT_FALSE(SV_WaitForPacket(0)) << "nothing to wait on";

    Cvar::SetValue("net_ip", "127.0.0.1");
    Cvar::SetValue("net_enabled", "1");
    NET_Config(true);
    ASSERT_TRUE(openSockets.ip_socket);
    // The socket is open but nothing has arrived, so the wait runs out after 1 ms.
    EXPECT_FALSE(SV_WaitForPacket(1));
    const SocketAddress self(openSockets.ip_socket.address);
    // The socket sends one byte to its own address, so the long wait below can end early without a
    // second program.
    ASSERT_EQ(sendto(openSockets.ip_socket.fd.Get(), "x", 1, 0, &self.any, self.size), 1);
    EXPECT_TRUE(SV_WaitForPacket(60'000));
    // openSockets is global, so the socket is closed again for the tests that follow.
    Cvar::SetValue("net_enabled", "0");
    NET_Config(true);
}

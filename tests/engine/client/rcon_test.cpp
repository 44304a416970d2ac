// The remote console end to end: the client's commands, the server's checks and the output, through the two queues
// that join a client and a server in one process.

#include <gmock/gmock.h>

#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/rcon.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/network/packet.h"
#include "engine/server/cvars.h"
#include "engine/server/server.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/drop.h"

using testing::HasSubstr;
using testing::Not;

namespace {

/// Longer than the server's throttle, and than the time after which it answers a refusal.
constexpr int QUIET = 650;

// ConcatArgs(1) leaves out the command's name, so "said: " is followed by just what the client
// sent.
const Cmd::FunctionCmd sayCmd("rcontest.say", Cmd::FLAG_BASE, "prints its arguments",
                              [](const Cmd::Args& args) { Cmd::Print("said: %s", args.ConcatArgs(1)); });
// With the line ends this makes 2000 * 41 = 82,000 bytes of output.
const Cmd::FunctionCmd manyCmd("rcontest.many", Cmd::FLAG_BASE, "prints 2000 lines of 40 characters",
                               [](const Cmd::Args&) {
                                   for (int n = 0; n < 2000; n++)
                                       Cmd::Print("%04d%s", n, std::string(36, '.'));
                               });
const Cmd::FunctionCmd dropCmd("rcontest.drop", Cmd::FLAG_BASE, "queues a command, then ends the game",
                               [](const Cmd::Args&) {
                                   // The follow-up has to be queued first, because Drop does not
                                   // return.
                                   Cmd::ExecuteAfter("rcontest.say afterwards", false);
                                   Sys::Drop("dropped on purpose");
                               });

// Both ends of the remote console in one process. A test either lets Pump carry all packets, or
// takes and delivers them one by one when it needs to keep, repeat or watch a single one.
class Rcon : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SV_Setup();
        // The clock starts at its first use, and the throttle counts from 0.
        Sys::Milliseconds();
    }

    Testing::CvarGuard cvars;

    Rcon() {
        cls.state = ConnectionState::DISCONNECTED;
        Cvar::SetValueForce("server.private", "0");
        // Both ends agree on the password and on level 0, so a test only changes the setting it is
        // about.
        for (auto [name, value] : {std::pair{"rcon.server.password", "secret"},
                                   {"rcon.server.secure", "0"},
                                   {"rcon.client.password", "secret"},
                                   {"rcon.client.secure", "0"},
                                   {"rcon.client.destination", "loopback"}})
            Cvar::SetValue(name, value);
        // The server's throttle outlives a test. Without the wait, the first request here could be
        // ignored because of the last one of the test before.
        Sys::SleepMilliseconds(QUIET);
    }
    /// The tests after find no connection.
    ~Rcon() override {
        cls.state = ConnectionState::DISCONNECTED;
        clc.netchan.remoteAddress = {};
    }

    /// Runs a console command of the client, then lets the two sides talk until they are silent.
    std::string Run(std::string_view command) {
        // Client and server write to the same log, so the text returned holds the output of both
        // sides for this one command.
        log.Clear();
        Cmd::ExecuteCommand(command);
        Pump();
        return log.Text();
    }

    /// What waits for the server, without handing it over.
    std::vector<Bytes> TakeForServer() {
        std::vector<Bytes> packets;
        Sys::PacketEvent packet;
        // Reading takes the packets off the queue: the server sees them only if a test calls
        // Deliver. The contents are copied because `packet` is filled anew on each turn.
        while (NET_GetLoopPacket(NETSRC_SERVER, packet))
            packets.push_back(ToBytes(packet.message.Content()));
        return packets;
    }

    void Deliver(ByteSpan packet) {
        // Each call builds a message of its own from the bytes, so the same packet can be
        // delivered twice.
        MessageBuffer message(packet);
        SV_ConnectionlessPacket({.type = NETADR_LOOPBACK}, message);
    }

    void Pump() {
        // Handling a packet may queue another for the other side, so the loop ends only after a
        // round in which nothing moved. At level 2 one command needs several rounds: request,
        // challenge, sealed command, output.
        for (bool moved = true; moved;) {
            moved = false;
            for (const Bytes& packet : TakeForServer()) {
                Deliver(packet);
                moved = true;
            }
            Sys::PacketEvent packet;
            while (NET_GetLoopPacket(NETSRC_CLIENT, packet)) {
                // Noted before the client handles the message. The list grows over the whole test,
                // as Run does not clear it.
                sizes.push_back(packet.message.cursize);
                CL_PacketEvent(packet.from, packet.message);
                moved = true;
            }
        }
    }

    Testing::LogCapture log;
    std::vector<int> sizes;
};

} // namespace

TEST_F(Rcon, RunsAtEachLevelThatTheServerAccepts) {
    for (std::string_view level : {"0", "1", "2"}) {
        Cvar::SetValue("rcon.client.secure", level);
        Cvar::SetValue("rcon.server.secure", level);
        EXPECT_THAT(Run(Str::Format("rcon rcontest.say \"level %s\"", level)),
                    HasSubstr("said: level " + std::string(level)));
        Sys::SleepMilliseconds(QUIET);
    }
    // A weaker request than the server asks for is refused.
    Cvar::SetValue("rcon.client.secure", "1");
    // The loop left the server at level 2, so the client's level 1 is now too low.
    EXPECT_THAT(Run("rcon rcontest.say weak"), HasSubstr("Weak security"));
}

TEST_F(Rcon, RefusesAReplayedChallengeAndAWrongKey) {
    Cvar::SetValue("rcon.client.secure", "2");
    Cvar::SetValue("rcon.server.secure", "2");
    // The level 2 exchange is played step by step, because the sealed command has to be kept for a
    // second delivery. The calls to at(0) throw if an expected packet was not sent, instead of
    // reading past an empty vector.
    Cmd::ExecuteCommand("rcon rcontest.say once");
    Deliver(TakeForServer().at(0));
    Sys::PacketEvent challenge;
    ASSERT_TRUE(NET_GetLoopPacket(NETSRC_CLIENT, challenge));
    CL_PacketEvent(challenge.from, challenge.message);
    const Bytes sealed = TakeForServer().at(0);
    Deliver(sealed);
    Pump();
    EXPECT_THAT(log.Text(), HasSubstr("said: once"));

    // Without this wait the throttle would swallow the repeated packet, and the check of the
    // challenge would never be reached.
    Sys::SleepMilliseconds(QUIET);
    log.Clear();
    Deliver(sealed);
    Pump();
    EXPECT_THAT(log.Text(), HasSubstr("Mismatched challenge"));
    EXPECT_THAT(log.Text(), Not(HasSubstr("said")));

    // At both of these levels another password shows as a failed decryption, and not as "Bad
    // password" as it does at level 0.
    for (std::string_view level : {"1", "2"}) {
        Sys::SleepMilliseconds(QUIET);
        Cvar::SetValue("rcon.client.secure", level);
        Cvar::SetValue("rcon.server.secure", level);
        Cvar::SetValue("rcon.client.password", "wrong");
        const std::string text = Run("rcon rcontest.say wrong key");
        EXPECT_THAT(text, HasSubstr("Error during decryption")) << level;
        EXPECT_THAT(text, Not(HasSubstr("said")));
    }

    // A clear password is compared whole.
    Sys::SleepMilliseconds(QUIET);
    Cvar::SetValue("rcon.client.secure", "0");
    Cvar::SetValue("rcon.server.secure", "0");
    // "secre" equals the first five characters of "secret", so a comparison that stopped at the
    // shorter length would accept it.
    Cvar::SetValue("rcon.client.password", "secre");
    EXPECT_THAT(Run("rcon rcontest.say short"), HasSubstr("Bad password"));
}

TEST_F(Rcon, IgnoresRequestsThatComeTooFast) {
    EXPECT_THAT(Run("rcon rcontest.say first"), HasSubstr("said: first"));
    // An empty log means silence on both sides: the command did not run, and no refusal came back
    // either.
    EXPECT_EQ(Run("rcon rcontest.say second"), "");
    // A refusal soon after another request goes unanswered too.
    Sys::SleepMilliseconds(200);
    Cvar::SetValue("rcon.client.password", "wrong");
    EXPECT_EQ(Run("rcon rcontest.say third"), "");
}

TEST_F(Rcon, SendsLongOutputInPacketsThatAClientTakes) {
    const std::string text = Run("rcon rcontest.many");
    EXPECT_GT(sizes.size(), 1u);
    for (int size : sizes)
        EXPECT_LT(size, MAX_MSGLEN);
    // The first line, the last and two neighbours in between are looked up together with their
    // line ends, so a packet boundary must leave no trace in the text.
    for (int n : {0, 818, 819, 1999})
        EXPECT_THAT(text, HasSubstr(Str::Format("%04d%s\n", n, std::string(36, '.'))));
}

TEST_F(Rcon, ACommandThatDropsLeavesItsFollowUpsSafe) {
    Cmd::ExecuteCommand("rcon rcontest.drop");
    // The request is taken by hand so that the drop, which happens while the server runs the
    // command, is caught around Deliver alone.
    const Bytes request = TakeForServer().at(0);
    EXPECT_EQ(Testing::DropMessage([&] { Deliver(request); }), "dropped on purpose");
    // The output had nowhere to go any more; the follow-up runs where the console prints.
    log.Clear();
    // The follow-up was queued before the drop and has stayed in the buffer; it runs only here.
    Cmd::ExecuteCommandBuffer();
    EXPECT_THAT(log.Text(), HasSubstr("said: afterwards"));
}

TEST_F(Rcon, DiscoversTheServersLevel) {
    Deliver(AsBytes("\xFF\xFF\xFF\xFFrconinfo"));
    Sys::PacketEvent answer;
    ASSERT_TRUE(NET_GetLoopPacket(NETSRC_CLIENT, answer));
    // The first four bytes are the out-of-band mark. The value after "secure" follows
    // rcon.server.secure, which the fixture set to 0.
    EXPECT_EQ(AsText(answer.message.Content()).substr(4),
              "rconInfoResponse\n\\challenge\\0\\encryption\\AES256\\key\\SHA256\\secure\\0\\timeout\\5\n");

    Cvar::SetValue("rcon.server.secure", "2");
    Run("rconDiscover");
    EXPECT_EQ(Cvar::GetValue("rcon.client.secure"), "2");
    // Above level 1 of server.private the server says nothing, and the setting stays.
    Cvar::SetValueForce("server.private", "2");
    // The server's level now differs from the client's 2, so an answer would show as a change to
    // 0.
    Cvar::SetValue("rcon.server.secure", "0");
    Run("rconDiscover");
    EXPECT_EQ(Cvar::GetValue("rcon.client.secure"), "2");
}

TEST_F(Rcon, ExplainsWhatIsMissing) {
    Cvar::SetValue("rcon.client.password", "");
    EXPECT_EQ(Run("rcon status"), "You must set 'rcon.client.password' before issuing an rcon command.");
    // Each setting is restored before the next is emptied, so every message has a single cause.
    Cvar::SetValue("rcon.client.password", "secret");
    Cvar::SetValue("rcon.client.destination", "");
    EXPECT_EQ(Run("rcon status"),
              "Connect to a server or set the 'rcon.client.destination' cvar to issue rcon commands");
    EXPECT_EQ(Run("rconDiscover"),
              "Connect to a server or set the 'rcon.client.destination' cvar to discover rcon settings");
    Cvar::SetValue("rcon.client.destination", "loopback");
    Cvar::SetValue("rcon.client.secure", "1");
    EXPECT_EQ(Run("rcon"), "Invalid rcon message: Missing command");

    // The literal is in two pieces because a hexadecimal escape takes in all the digits that
    // follow: the c of "challengeResponse" would become part of the last \xFF.
    MessageBuffer challenge(
        AsBytes("\xFF\xFF\xFF\xFF"
                "challengeResponse 1234"));
    log.Clear();
    // The challenge itself is well formed, but no command of the client is waiting for one.
    CL_PacketEvent({.type = NETADR_LOOPBACK}, challenge);
    EXPECT_EQ(log.Text(), "Unwanted challenge response received.  Ignored.");
}

TEST_F(Rcon, GoesToTheCurrentServerWhileConnected) {
    Cvar::SetValue("rcon.client.destination", "127.0.0.9");
    // The setting names no port, so the address gets 27960.
    EXPECT_EQ(Net::AddressToString(CL_RconDestinationAddress(), true), "127.0.0.9:27960");
    cls.state = ConnectionState::ACTIVE;
    clc.netchan.remoteAddress = {.type = NETADR_LOOPBACK};
    EXPECT_THAT(Run("rcon rcontest.say there"), HasSubstr("said: there"));
}

/*
 * Plays both ends of a client's connection in one process: the engine's client listens on the
 * loopback address, and a scripted server answers it from another socket. Commands and CL_Frame
 * make the client send, Receive waits for what arrives at the server's end, and Say sends a text
 * and has the client take one datagram, so a test decides the order of every step. Tests on the
 * channel run Connect first, and then Netchan_Setup on serverChannel before ReceiveMessage can
 * read it. The client's state lies in globals, which the fixture resets before and after each
 * test.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "common/info_string.h"
#include "engine/client/buttons.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/client_frame.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/demo_file.h"
#include "engine/client/mumble_link.h"
#include "engine/client/start_up.h"
#include "engine/client/system_info.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/delay.h"
#include "engine/core/frame_state.h"
#include "engine/filesystem/handles.h"
#include "engine/filesystem/pak_sets.h"
#include "engine/network/config.h"
#include "engine/network/delta.h"
#include "engine/network/huffman.h"
#include "engine/network/netchan.h"
#include "engine/network/packet.h"
#include "engine/vm/module_environment.h"
#include "scripted_server.h"
#include "support/client/voice_chat_link.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/filesystem/test_file_system.h"

namespace {

/// A client on the loopback address, and a server that the test plays.
class Connection : public testing::Test {
protected:
    // Runs once, before the first fixture object exists, so the commands and frame cvars that the
    // tests use are registered a single time and stay for the whole suite.
    static void SetUpTestSuite() {
        Com_RegisterFrameCvars();
        CL_AddConnectionCommands();
    }

    // Declared before the other members, so it is built first and destroyed last: the cvar writes
    // in the constructor body come after its start, and the work of the destructor body is over
    // before its end.
    Testing::CvarGuard cvars;

    Connection() {
        files.AddPak("graventhorpe_1.0.tvx", {{"default.cfg", ""}});
        FS_LoadBasePak();
        Cvar_Set("cl_running", "1");
        Cvar::SetValue("net_enabled", "1");
        Cvar::SetValue("net_ip", "127.0.0.1");
        // The cvars for networking and the address have to be set by now, because this call opens
        // the client's socket from them.
        NET_Config(true);
        Net::packetHandlers.client = CL_PacketEvent;
        CL_ClearConnection();
        CL_ClearState();
        cls = {};
        cls.state = ConnectionState::DISCONNECTED;
    }

    /// The client is left as a process starts it, with nothing queued for a server, and what its disconnects queued
    /// (the team's configuration) has run.
    ~Connection() override {
        Cmd::ExecuteCommandBuffer();
        Net::packetHandlers = {};
        NET_Config(false);
        CL_ClearConnection();
        CL_ClearState();
        cls = {};
    }

    /// Waits for the server's next datagram.
    Bytes Receive() {
        // Polls once a millisecond for up to 60 seconds. Running out of time throws, which fails
        // the test with the client's log instead of leaving it to hang.
        for (int deadline = Sys::Milliseconds() + 60'000; Sys::Milliseconds() < deadline; Sys::SleepMilliseconds(1)) {
            if (std::optional<Bytes> datagram = server.Poll())
                return *datagram;
        }
        throw std::runtime_error("the client sent nothing; the log:\n" + log.Text());
    }

    // Cuts the four 0xFF bytes that mark a datagram as out of band, so that tests compare the bare
    // text. It takes the next datagram, whatever that is, so earlier ones have to be received
    // first.
    std::string ReceiveText() {
        Bytes datagram = Receive();
        EXPECT_TRUE(Net::IsOutOfBand(datagram));
        return std::string(AsText(datagram).substr(4));
    }

    /// Waits until the client has taken one datagram.
    void Deliver() {
        // A datagram that the client reads and ignores counts as taken too. If handling it drops
        // the connection, the exception passes through here to the caller, which is how tests
        // catch the message with DropMessage.
        for (int deadline = Sys::Milliseconds() + 60'000; Sys::Milliseconds() < deadline; Sys::SleepMilliseconds(1)) {
            if (Net::DeliverNextPacket())
                return;
        }
        throw std::runtime_error("the client received nothing");
    }

    /// The server says this, and the client reads it.
    void Say(std::string_view text) {
        // The client's address has to be known by now, from Connect or from server.Sender() after
        // a first datagram.
        server.SendText(text, client);
        Deliver();
    }

    /// Runs the handshake up to the accepted connection. The client's address is then known.
    void Connect() {
        // The first frame sends the challenge request, and only its sender tells the server which
        // port the client has. The second Receive discards the connect request, so that a test's
        // next Receive starts with what follows the handshake. A failed assertion ends only this
        // method, not the test that called it.
        Cmd::ExecuteCommand("connect " + server.Address());
        CL_Frame(1);
        EXPECT_EQ(ReceiveText(), "getchallenge");
        client = server.Sender();
        Say("challengeResponse 1234");
        CL_Frame(1);
        Receive();
        Say("connectResponse");
        ASSERT_EQ(cls.state, ConnectionState::CONNECTED);
    }

    /// An empty message from the server on the channel.
    void SendSequenced(int sequence) {
        // The body acknowledges all the client's reliable commands and then ends. The sequence
        // number goes in front as four raw bytes, outside the message's own encoding.
        MessageBuffer msg;
        MSG_WriteLong(msg, clc.reliableSequence);
        MSG_WriteByte(msg, svc_EOF);
        Bytes packet(4);
        std::memcpy(packet.data(), &sequence, 4);
        packet.insert(packet.end(), msg.Content().begin(), msg.Content().end());
        server.Send(packet, client);
    }

    /// Reads the client's next message on the channel up to its user commands.
    struct ClientMessage {
        int serverId, messageSequence, commandSequence;
        std::vector<std::pair<int, std::string>> commands;
        int moveOp = 0;
        std::vector<usercmd_t> moves;
    };
    ClientMessage ReceiveMessage() {
        // Netchan_Process takes off the channel's header and advances serverChannel, so messages
        // have to be read in the order in which they were sent.
        MessageBuffer msg(Receive());
        EXPECT_TRUE(Netchan_Process(serverChannel, msg));
        MSG_Bitstream(msg);
        // Initializers in braces are evaluated from left to right, unlike the arguments of a call,
        // so the three reads fill the members in the order of the message.
        ClientMessage m{MSG_ReadLong(msg), MSG_ReadLong(msg), MSG_ReadLong(msg), {}};
        // A -1 ends the loop as well, so a message without its end mark cannot keep it going.
        for (int op; (op = MSG_ReadByte(msg)) != clc_EOF && op != -1;) {
            if (op == clc_clientCommand) {
                int number = MSG_ReadLong(msg);
                m.commands.emplace_back(number, MSG_ReadString(msg));
                continue;
            }
            m.moveOp = op;
            // The first user command is a delta from an all-zero one and each later one from the
            // command before it, so they can only be decoded in order, with the previous result
            // kept.
            usercmd_t previous{};
            for (int count = MSG_ReadByte(msg); count > 0; count--)
                m.moves.push_back(previous = MSG_ReadDeltaUsercmd(msg, previous));
        }
        return m;
    }

    Testing::TestFileSystem files;
    Testing::ScriptedServer server;
    // Empty until a test takes it from the sender of the client's first datagram.
    netadr_t client;
    // The server's end of the channel. It needs the client's address and qport from Netchan_Setup
    // before it can process a message.
    netchan_t serverChannel;
    Testing::LogCapture log;
};

TEST_F(Connection, HandshakeAsksForAChallengeThenSendsTheCompressedRequest) {
    Cvar::SetValue("name", "Some Player");
    Cmd::ExecuteCommand("connect " + server.Address());
    EXPECT_EQ(cls.state, ConnectionState::CONNECTING);
    CL_Frame(1);
    EXPECT_EQ(ReceiveText(), "getchallenge");
    client = server.Sender();

    // Not again within three seconds of client time.
    CL_Frame(2999);
    // The first request went out at 1 ms. At 3000 ms only 2999 have passed and nothing is sent;
    // the next frame completes the 3000.
    EXPECT_FALSE(server.Poll());
    CL_Frame(1);
    EXPECT_EQ(ReceiveText(), "getchallenge");

    Say("challengeResponse 1234");
    EXPECT_EQ(cls.state, ConnectionState::CHALLENGING);
    CL_Frame(1);
    Bytes packet = Receive();
    EXPECT_EQ(AsText(packet).substr(0, 12),
              "\xFF\xFF\xFF\xFF"
              "connect ");
    MessageBuffer msg(packet);
    msg.oob = true;
    // The request starts with 4 marker bytes and the 8 of "connect ", so the length before
    // compression stands at offsets 12 and 13, high byte first. Decompression starts at 12 and
    // leaves the readable start alone, and what it yields after that must have this length.
    const int plainLength = std::to_integer<int>(packet[12]) << 8 | std::to_integer<int>(packet[13]);
    Huff_Decompress(msg, 12);
    const Cmd::Args args(AsText(msg.Content()).substr(4));
    // Exactly two arguments, the command and the info string, show that the string is quoted: the
    // space in the player's name would otherwise split it.
    ASSERT_EQ(args.Argc(), 2);
    EXPECT_EQ(msg.cursize - 12, plainLength);
    const std::string& info = args.Argv(1);
    EXPECT_EQ(Info_ValueForKey(info, "challenge"), "1234");
    EXPECT_EQ(Info_ValueForKey(info, "protocol"), "86");
    EXPECT_EQ(Info_ValueForKey(info, "qport"), std::to_string(net_qport.Get()));
    EXPECT_EQ(Info_ValueForKey(info, "name"), "Some Player");
    // The request already carried the user info, so the change of name above must not be left
    // marked as still to be sent.
    EXPECT_FALSE(cvar_modifiedFlags & Cvar::USER_INFO);
}

TEST_F(Connection, AcceptedClientSendsAtOnceAndLaterTimesOutOnlyOnTheSixthFrame) {
    // A client that has run for longer than the time-out, which once timed out right after being accepted.
    cls.realtime = 1'000'000;
    Connect();
    EXPECT_EQ(clc.lastPacketTime, cls.realtime);
    Netchan_Setup(serverChannel, NETSRC_SERVER, client, net_qport.Get());
    CL_Frame(1);
    ClientMessage first = ReceiveMessage();
    EXPECT_EQ(first.commandSequence, 0);

    // Exactly the limit does not count.
    cls.realtime = clc.lastPacketTime + 200'000;
    // At 200,000 ms of silence this frame adds nothing to the count. The five frames in the loop
    // stand at 200,001 to 200,005 ms and are counted, and the next one, the sixth over the limit,
    // drops the connection.
    CL_Frame(0);
    for (int i = 0; i < 5; i++)
        CL_Frame(1);
    EXPECT_EQ(Testing::DropMessage([] { CL_Frame(1); }), "Server connection timed out.");
}

TEST_F(Connection, OnlyTheChannelsPeerKeepsTheConnectionAlive) {
    Connect();
    Testing::ScriptedServer stranger;
    // Moves the clock away from the last packet, so that a wrongly refreshed time would show.
    cls.realtime += 5000;
    stranger.Send(AsBytes("\x05\x00\x00\x00junk"), client);
    Deliver();
    EXPECT_EQ(clc.lastPacketTime, cls.realtime - 5000);

    SendSequenced(1);
    EXPECT_EQ(Testing::DropMessage([this] { Deliver(); }), "");
    EXPECT_EQ(clc.lastPacketTime, cls.realtime);
    EXPECT_EQ(clc.serverMessageSequence, 1);

    // Three bytes cannot hold the four of a sequence number, so the packet is logged with its
    // sender and not processed.
    server.Send(AsBytes("\x01\x02\x03"), client);
    Deliver();
    EXPECT_TRUE(log.Contains(":" + std::to_string(server.Port()) + ": Runt packet"));
}

TEST_F(Connection, StrangersCannotEndTheGame) {
    Connect();
    Testing::ScriptedServer stranger;
    for (std::string_view text : {"print\n[err_dialog]go away", "print\nhello", "error\nbad", "disconnect"}) {
        stranger.SendText(text, client);
        // A drop leaves the packet handler as an exception, so its absence shows that the
        // stranger's text ended nothing.
        EXPECT_NO_THROW(Deliver()) << text;
    }
    EXPECT_FALSE(log.Contains("hello"));
    EXPECT_FALSE(log.Contains("bad"));
    EXPECT_EQ(cls.state, ConnectionState::CONNECTED);

    // The same kind of text from the server's own address does end the game. The tag is cut off,
    // and only the rest is shown and kept.
    EXPECT_EQ(Testing::DropMessage([&] { Say("print\n[ERR_DIALOG]banned"); }), "^3Server disconnected:\n^7banned");
    EXPECT_EQ(clc.serverMessage, "banned");
}

TEST_F(Connection, PrintKeepsTheStartAndLogsTheWhole) {
    Connect();
    const std::string text(300, 'x');
    Say("print\n" + text);
    EXPECT_EQ(clc.serverMessage, text.substr(0, 255));
    EXPECT_TRUE(log.Contains(text));
}

TEST_F(Connection, DisconnectFromTheServerNeedsItsSilence) {
    Connect();
    Say("disconnect");
    EXPECT_EQ(cls.state, ConnectionState::CONNECTED);
    // No frame has run since the connection was accepted, so the first request came after 0 ms of
    // silence and was ignored. This one comes after 3000 ms and is obeyed.
    cls.realtime += 3000;
    EXPECT_EQ(Testing::DropMessage([&] { Say("disconnect"); }), "Server disconnected for unknown reason");
}

TEST_F(Connection, ConnectResponsesOutOfTurnAreIgnored) {
    Cmd::ExecuteCommand("connect " + server.Address());
    CL_Frame(1);
    Receive();
    client = server.Sender();
    // A response is accepted only after a challenge, only from the server's address and only once.
    // The steps below break these conditions one at a time, and the accepted response between them
    // shows that the refused ones did no harm to the handshake.
    Say("connectResponse");
    EXPECT_TRUE(log.Contains("connectResponse packet while not connecting. Ignored."));
    EXPECT_EQ(cls.state, ConnectionState::CONNECTING);

    Say("challengeResponse 5");
    Testing::ScriptedServer stranger;
    stranger.SendText("connectResponse", client);
    Deliver();
    EXPECT_TRUE(log.Contains("connectResponse from a different address. Ignored."));
    Say("connectResponse");
    const int qport = clc.netchan.qport;
    Say("connectResponse");
    EXPECT_TRUE(log.Contains("Dup connect received. Ignored."));
    EXPECT_EQ(clc.netchan.qport, qport);
    EXPECT_EQ(clc.netchan.outgoingSequence, 1);
}

TEST_F(Connection, EchoAnswersTheSender) {
    Cmd::ExecuteCommand("connect " + server.Address());
    CL_Frame(1);
    // Takes the challenge request out of the way, or ReceiveText below would return it instead of
    // the echo.
    Receive();
    client = server.Sender();
    Say("echo hello");
    EXPECT_EQ(ReceiveText(), "hello");
}

TEST_F(Connection, DisconnectTellsAConnectedServerThreeTimes) {
    Connect();
    Netchan_Setup(serverChannel, NETSRC_SERVER, client, net_qport.Get());
    CL_Disconnect(true);
    EXPECT_EQ(cls.state, ConnectionState::DISCONNECTED);
    for (int i = 0; i < 3; i++) {
        ClientMessage m = ReceiveMessage();
        // The disconnect is the last command in the list, as earlier ones that the server has not
        // acknowledged are repeated in front of it.
        ASSERT_FALSE(m.commands.empty());
        EXPECT_EQ(m.commands.back().second, "disconnect");
    }
    EXPECT_FALSE(server.Poll());
}

TEST_F(Connection, AShutdownThatCannotTellTheServerStillEndsTheRecording) {
    Connect();
    clc.demofile = FS_FOpenFileWrite_internal("demos/last.dm_86", false);
    clc.demorecording = true;
    // Fills the queue to its limit of 256 unacknowledged commands, whatever the connection has
    // queued already. The disconnect that the shutdown wants to queue then overflows, and the
    // error must not keep it from closing the demo.
    while (clc.reliableSequence - clc.reliableAcknowledge < 256)
        CL_QueueReliableCommand("say more");

    CL_Shutdown();
    EXPECT_TRUE(log.Contains("Error during client shutdown: Client command overflow")) << log.Text();
    EXPECT_FALSE(clc.demorecording);
    const Bytes end = CL_DemoEndMark();
    EXPECT_TRUE(files.Home().Read("demos/last.dm_86").ends_with(AsText(end))) << log.Text();
}

// A shutdown runs whole however many came before it in the process.
TEST_F(Connection, EachShutdownEndsItsRecording) {
    for (const char* name : {"demos/first.dm_86", "demos/second.dm_86"}) {
        clc.demofile = FS_FOpenFileWrite_internal(name, false);
        clc.demorecording = true;
        CL_Shutdown();
        EXPECT_FALSE(clc.demorecording) << name;
        EXPECT_TRUE(files.Home().Read(name).ends_with(AsText(CL_DemoEndMark()))) << name;
    }
}

TEST_F(Connection, DisconnectWhileConnectingSendsNothing) {
    Cmd::ExecuteCommand("connect " + server.Address());
    CL_Disconnect(true);
    // No frame has run since the connect command, so not even a challenge request has gone out,
    // and a datagram here could only come from the disconnect.
    EXPECT_FALSE(server.Poll());
    EXPECT_EQ(cls.state, ConnectionState::DISCONNECTED);
}

// What a server's system info set runs, by the user's "vstr", as the system info's, in a start that is the visit to
// the server: a value that delays itself again and again and makes an alias each time keeps a start's number of them,
// with one warning, and all of it ends as the client disconnects.
TEST_F(Connection, WhatASystemInfoValueStartsIsBoundedAndEndsWithTheVisit) {
    Connect();
    // The paks of a local server count as loaded.
    Cvar_Set("sv_running", "1");
    cl.gameState[CS_SYSTEMINFO] =
        "\\test_loop\\math test_n ++; alias test_a$test_n$ x; delay 1f vstr test_loop\\test_n\\0";
    CL_SystemInfoChanged();
    // The limit under test is for values that the system info set, so the rest means nothing
    // unless the cvar is marked as such.
    ASSERT_EQ(Cvar::ValueSetter("test_loop"), Trust::Maker::SYSTEM_INFO);
    const int frameNumber = com_frameNumber;
    const auto runFrames = [](int frames) {
        for (int i = 0; i < frames; i++) {
            com_frameNumber++;
            Cmd::RunDelayedCommands();
            Cmd::ExecuteCommandBuffer();
        }
    };

    Cmd::ExecuteCommand("vstr test_loop");
    // Goes 100 runs past the limit, so that the alias is refused many times while the warning is
    // still counted once.
    const int runs = int(VM::ModuleEnvironment::MAX_RECORDS) + 100;
    // Each run delays the next by a frame, which it waits out after the one in which it runs.
    runFrames(2 * runs);
    const std::string ran = Cvar::GetValue("test_n");
    EXPECT_GE(Str::Atoi(ran), runs);
    EXPECT_NE(Cmd::FindCommand("test_a8192"), nullptr);
    EXPECT_EQ(Cmd::FindCommand("test_a8193"), nullptr);
    EXPECT_EQ(log.Count("Warn: A server's system info may keep 8192 aliases"), 1) << log.Text().substr(0, 1000);

    CL_Disconnect(true);
    // A delayed run that outlived the disconnect would raise test_n within these frames.
    runFrames(10);
    EXPECT_EQ(Cvar::GetValue("test_n"), ran);
    EXPECT_EQ(Cmd::FindCommand("test_a1"), nullptr);
    com_frameNumber = frameNumber;
}

TEST_F(Connection, ServerTextsArePickedApart) {
    struct Case {
        std::string command, servername, password;
        ConnectionState state;
    };
    // The scheme is matched in either case, what stands before the @ becomes the password, and the
    // path is dropped. The password is emptied before each command, so the rows without one show
    // that none is invented. A loopback address needs no challenge and starts one state further
    // on.
    for (const Case& c : {
             Case{"connect \"GRV://secret@127.0.0.1:27999/some/path\"", "127.0.0.1:27999", "secret",
                  ConnectionState::CONNECTING},
             Case{"connect -4 \"grv://127.0.0.1\"", "127.0.0.1", "", ConnectionState::CONNECTING},
             Case{"connect loopback", "loopback", "", ConnectionState::CHALLENGING},
         }) {
        Cvar::SetValue("password", "");
        Cmd::ExecuteCommand(c.command);
        EXPECT_EQ(cls.servername, c.servername) << c.command;
        EXPECT_EQ(Cvar::GetValue("password"), c.password) << c.command;
        EXPECT_EQ(cls.state, c.state) << c.command;
        EXPECT_EQ(cls.reconnectCmd, c.command) << c.command;
    }
    EXPECT_EQ(clc.serverAddress.type, NETADR_LOOPBACK);

    Cmd::ExecuteCommand("connect -4 127.0.0.1");
    EXPECT_EQ(clc.serverAddress.port, PORT_SERVER);
    Cmd::ExecuteCommand("connect -x 127.0.0.1:5");
    EXPECT_TRUE(log.Contains("only -4 or -6 as address type understood."));
    Cmd::ExecuteCommand("connect -6 127.0.0.1");
    EXPECT_TRUE(log.Contains("Bad server address"));
    EXPECT_EQ(cls.state, ConnectionState::DISCONNECTED);
}

TEST_F(Connection, ReconnectRepeatsTheWholeLine) {
    Cmd::ExecuteCommand("reconnect");
    EXPECT_TRUE(log.Contains("Can't reconnect to nothing."));
    const std::string line = "connect -4 pass@" + server.Address();
    Cmd::ExecuteCommand(line);
    // Password and server name are spoiled on purpose: only running the complete old line again
    // brings both back. The reconnect command queues that line, so the command buffer has to run
    // before the checks.
    Cvar::SetValue("password", "");
    cls.servername = "elsewhere";
    Cmd::ExecuteCommand("reconnect");
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(cls.servername, server.Address());
    EXPECT_EQ(Cvar::GetValue("password"), "pass");
    EXPECT_EQ(cls.reconnectCmd, line);

    // A local server leaves nothing to repeat.
    cls.reconnectCmd.clear();
    Cmd::ExecuteCommand("reconnect");
    EXPECT_TRUE(log.Contains("Can't reconnect to localhost."));
}

TEST_F(Connection, ReliableQueueHoldsTwoHundredFiftySixCommands) {
    for (int i = 0; i < 255; i++)
        CL_QueueReliableCommand("say " + std::to_string(i));
    CL_QueueReliableCommand("  say last");
    // Numbers start at 1: the loop takes 1 to 255, and this command, stripped of its leading
    // spaces, is number 256. With none acknowledged, the next one overflows, and acknowledging a
    // single command makes room again.
    EXPECT_EQ(clc.reliableCommands[256], "say last");
    EXPECT_EQ(Testing::DropMessage([] { CL_QueueReliableCommand("say more"); }), "Client command overflow");
    clc.reliableAcknowledge = 1;
    EXPECT_NO_THROW(CL_QueueReliableCommand("say more"));
}

TEST_F(Connection, PacketsCarryUnacknowledgedCommandsAndRepeatUserCommands) {
    Connect();
    Netchan_Setup(serverChannel, NETSRC_SERVER, client, net_qport.Get());
    cls.state = ConnectionState::PRIMED;
    Cvar_Set("cl_packetdup", "9");
    // Counts everything from the handshake as acknowledged, so that only the two commands below
    // can be in the packets.
    clc.reliableAcknowledge = clc.reliableSequence;
    CL_QueueReliableCommand("say one");
    CL_QueueReliableCommand("say two");
    // Reads the old acknowledgement for the number and then raises it past the first command. From
    // an acknowledgement of 0, "say two" is number 2 and the acknowledgement becomes 1, so each
    // packet repeats only the second command.
    const int two = clc.reliableAcknowledge++ + 2;
    for (int packet = 1; packet <= 8; packet++) {
        cl.serverTime = packet * 10;
        EXPECT_EQ(Testing::DropMessage([] { CL_Frame(10); }), "");
        ClientMessage m = ReceiveMessage();
        EXPECT_EQ(m.commands, (std::vector<std::pair<int, std::string>>{{two, "say two"}}));
        // Each command goes in its own packet and the five after it.
        const size_t expected = std::min(packet, 6);
        // Packet 3 carries user commands 1 to 3, and packet 8 carries 3 to 8. The limit of six
        // holds although cl_packetdup was set to 9, because the client brings that down to 5.
        ASSERT_EQ(m.moves.size(), expected) << packet;
        EXPECT_EQ(m.moves.back(), cl.cmds[cl.cmdNumber]);
        EXPECT_EQ(m.moves.back().serverTime, packet * 10);
        EXPECT_EQ(m.moves.front(), cl.cmds[cl.cmdNumber - expected + 1]);
        EXPECT_EQ(m.moveOp, clc_moveNoDelta);
    }
    EXPECT_EQ(Cvar::GetValue("cl_packetdup"), "5");
    EXPECT_EQ(cl.outPackets[clc.netchan.outgoingSequence - 1].serverTime, 80);
}

TEST_F(Connection, RenderTimeFollowsTheSnapshots) {
    cls.state = ConnectionState::ACTIVE;
    cl.snap.valid = true;
    struct Step {
        int realtime, snapshotTime;
        const char* timescale;
        int expectedDelta;
    };
    // A first snapshot far ahead resets; 500 more halves the gap; small steps drift forward by one, and back by two
    // once the render time has caught up with the snapshot; at another timescale nothing drifts; 501 resets.
    for (auto [realtime, snapshotTime, timescale, expectedDelta] :
         {Step{1000, 5000, "1", 4000}, Step{1000, 5500, "1", 4250}, Step{1300, 5600, "1", 4251},
          Step{1400, 5650, "1", 4249}, Step{1500, 5760, "2", 4249}, Step{1500, 6250, "2", 4750}}) {
        // The snapshot time less the real time is the delta aimed at: 4000 is taken outright; 4500
        // is 500 away, so (4000 + 4500) / 2 = 4250; 4300 is near, so 4251; 4250 has been caught up
        // with, so 4249; 4260 changes nothing at timescale 2; 4750 is 501 away and is taken
        // outright.
        Cvar_Set("timescale", timescale);
        cls.realtime = realtime;
        cl.snap.serverTime = snapshotTime;
        cl.newSnapshots = true;
        CL_SetCGameTime();
        EXPECT_EQ(cl.serverTimeDelta, expectedDelta) << snapshotTime;
    }
    EXPECT_EQ(cl.serverTime, 6250) << "a reset jumps to the snapshot";
    Cvar_Set("timescale", "1");
    Cvar_Set("cl_timeNudge", "100");
    CL_SetCGameTime();
    // A nudge of 100 counts as 30 only, and the render time does not fall behind the one before
    // it.
    EXPECT_EQ(cl.serverTime, std::max(cls.realtime + cl.serverTimeDelta - 30, cl.oldServerTime));

    cl.snap.serverTime = 100;
    cls.servername = "example.net";
    EXPECT_EQ(Testing::DropMessage(CL_SetCGameTime), "cl.snap.serverTime < cl.oldFrameServerTime");
    // The snapshot's time is still too old, so the different message shows that validity is
    // checked first.
    cl.snap.valid = false;
    EXPECT_EQ(Testing::DropMessage(CL_SetCGameTime), "CL_SetCGameTime: !cl.snap.valid");
}

TEST_F(Connection, CmdForwardsOnlyInAGame) {
    Cmd::ExecuteCommand("cmd say hi");
    EXPECT_TRUE(log.Contains("Not connected to a server."));
    EXPECT_EQ(clc.reliableSequence, 0);
    cls.state = ConnectionState::ACTIVE;
    Cmd::ExecuteCommand("cmd");
    EXPECT_EQ(clc.reliableSequence, 0);
    Cmd::ExecuteCommand("cmd say \"two words\" \\;");
    // Arguments are quoted again on the way out, so the server splits them as the user did: the
    // escaped semicolon arrives as text and does not separate commands.
    EXPECT_EQ(clc.reliableCommands[1], "say \"two words\" \";\"");

    cl.gameState[3] = "three";
    Cmd::ExecuteCommand("configstrings");
    EXPECT_TRUE(log.Contains("   3: three"));
}

TEST_F(Connection, RconInfoFromTheDestinationSetsTheSecurityLevel) {
    Cmd::ExecuteCommand("connect " + server.Address());
    CL_Frame(1);
    Receive();
    client = server.Sender();
    Cvar::SetValue("rcon.client.destination", server.Address());
    Cvar::SetValue("rcon.client.secure", "0");
    Testing::ScriptedServer stranger;
    stranger.SendText("rconInfoResponse\n\\secure\\2", client);
    Deliver();
    EXPECT_EQ(Cvar::GetValue("rcon.client.secure"), "0");
    // The rows build on each other. A signed number is read, while an empty value, a number with a
    // tail and a missing key leave the level at 1; "2x" in particular does not pass for 2.
    for (auto [info, expected] : {std::pair{"\\secure\\+1", "1"},
                                  {"\\secure\\", "1"},
                                  {"\\secure\\2x", "1"},
                                  {"\\timeout\\5", "1"},
                                  {"\\secure\\2", "2"}}) {
        Say(std::string("rconInfoResponse\n") + info);
        EXPECT_EQ(Cvar::GetValue("rcon.client.secure"), expected) << info;
    }
}

} // namespace

TEST_F(Connection, FillsTheVoiceChatLinkEveryFrame) {
    // Plays the voice-chat program, which makes the link.
    const Testing::VoiceChatLinkLock linkLock;
    const std::string linkName = "/MumbleLink." + std::to_string(getuid());
    const int fd = shm_open(linkName.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(ftruncate(fd, MumbleLink::SIZE), 0);
    close(fd);
    // The mapping outlives the name, so the name can be removed as soon as the link is open, and
    // nothing stays behind in the system.
    ASSERT_TRUE(lm.Open());
    shm_unlink(linkName.c_str());

    // As if the engine had started with it.
    Cvar_Set("cl_useMumble", "1");
    // Setting a latched cvar only stores the value for later; registering it again puts it into
    // force. The same pair of calls below turns it off.
    Cvar_Get("cl_useMumble", "0", Cvar::LEGACY_LATCH);
    cls.state = ConnectionState::ACTIVE;
    cl.snap.valid = true;
    cl.snap.ps.origin = {100, 200, 300};
    cl.snap.ps.viewAngles = {0, 90, 0};
    CL_Frame(1);
    Cvar_Set("cl_useMumble", "0");
    Cvar_Get("cl_useMumble", "0", Cvar::LEGACY_LATCH);

    const auto at = [](size_t offset, auto value) {
        std::memcpy(&value, lm.Data().data() + offset, sizeof(value));
        return value;
    };
    EXPECT_EQ(at(0, uint32_t{}), 2u);
    EXPECT_NE(at(4, uint32_t{}), 0u) << "the tick";
    // The link puts the world's third axis second, and measures in metres.
    for (size_t offset : {size_t{8}, size_t{1068}}) {
        // At 0.0254 metres to a unit, the origin (100, 200, 300) is (2.54, 5.08, 7.62), and
        // swapping the last two axes gives the expected position. A yaw of 90 degrees faces along
        // the world's second axis, which is the link's third.
        const Vec3 position = at(offset, Vec3{}), front = at(offset + 12, Vec3{}), top = at(offset + 24, Vec3{});
        EXPECT_NEAR(glm::distance(position, Vec3(2.54f, 7.62f, 5.08f)), 0, 1e-4) << offset;
        EXPECT_NEAR(glm::distance(front, Vec3(0, 0, 1)), 0, 1e-6) << offset;
        EXPECT_NEAR(glm::distance(top, Vec3(0, 1, 0)), 0, 1e-6) << offset;
    }
    lm.Close();
}

TEST_F(Connection, EachFrameSendsWhatThePlayerDoes) {
    // The buttons' commands, for this test only: "keyup" is a name that others take for their own.
    const struct ButtonCommands {
        ButtonCommands() {
            if (added)
                IN_AddButtonCommands();
        }
        ~ButtonCommands() {
            if (added)
                IN_RemoveButtonCommands();
        }
        // Initialized before the constructor's body runs, so it tells whether the commands were
        // missing. The destructor then removes only what this object added.
        const bool added = !Cmd::FindCommand("+forward");
    } buttons;
    Connect();
    Netchan_Setup(serverChannel, NETSRC_SERVER, client, net_qport.Get());
    cls.state = ConnectionState::PRIMED;
    // As cgame sets it, so that the mouse turns.
    cl.cgameSensitivity = 1;
    // Key presses are timed by this global clock, so it gets a fixed start, moves 20 ms with each
    // frame and is put back at the end.
    const int frameTime = std::exchange(com_frameTime, 100'000);
    const auto frame = [&](std::string_view commands) {
        com_frameTime += 20;
        Cmd::ExecuteCommand(commands);
        CL_Frame(20);
        // Packets repeat earlier user commands, so only the last one belongs to this frame.
        return ReceiveMessage().moves.back();
    };

    EXPECT_EQ(frame("+forward").forwardmove, 127);
    EXPECT_EQ(frame("-forward").forwardmove, 0);
    // The second press comes 20 ms after the release, soon enough to count as a double tap.
    EXPECT_EQ(frame("+forward").doubleTap, DoubleTap::FORWARD);
    frame("-forward");

    // 40 units in 20 ms with acceleration: the sensitivity of 5 gains 2, and then counts again.
    Cvar_Set("cl_mouseAccel", "1");
    const float yaw = cl.viewangles[YAW];
    cl.mouseMotion[cl.mouseIndex] = {40, 0};
    const usercmd_t turned = frame("");
    Cvar_Set("cl_mouseAccel", "0");
    // 40 units in 20 ms are a rate of 2, which makes the sensitivity 5 + 2 = 7. The turn is 0.022
    // * 40 * 7 * 5 = 30.8 degrees, negative because moving the mouse right lowers the yaw.
    EXPECT_NEAR(cl.viewangles[YAW] - yaw, -0.022 * 40 * 7 * 5, 1e-3);
    // Angles travel as 16 bits with 65536 steps to a full turn, and the mask wraps negative ones:
    // -90 degrees is -16384 and is sent as 49152.
    EXPECT_EQ(turned.angles[YAW], static_cast<int>(cl.viewangles[YAW] * 65536 / 360) & 0xFFFF);

    cl.joystickAxis = {100, -60, 30, 0, 0, 0};
    kb[13].active = true;
    const usercmd_t moved = frame("");
    // The side and forward axes count a quarter, the forward one with its sign turned, and the up
    // axis counts in full: 100 gives 25, -60 gives 15 and 30 stays 30.
    EXPECT_EQ(std::tuple(moved.rightmove, moved.forwardmove, moved.upmove), std::tuple(25, 15, 30));
    EXPECT_TRUE(moved.buttons & 1) << "the first of cgame's buttons";
    // The fixture does not reset the keys or the frame time, so a button left active here would
    // carry over into later tests.
    kb = {};
    com_frameTime = frameTime;
}

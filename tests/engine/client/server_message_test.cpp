/*
 * Writes server messages by hand, gives them to the client's parser and checks what they leave in
 * the client's globals: game state, server commands, snapshots, pings and downloads. Parse puts an
 * acknowledgement in front of what a test writes and returns the reason if the parser drops the
 * game, so an empty text means that the message was accepted. Within a test the globals carry over
 * from one message to the next, which the snapshot tests need, as later snapshots are coded
 * against earlier ones. The fixture clears connection and client state before each test.
 */
#include "engine/client/server_message.h"

#include <gmock/gmock.h>

#include "common/errors.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/downloads.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/network/delta.h"
#include "support/client/server_messages.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/filesystem/test_file_system.h"

namespace {

using Testing::DropMessage;
using testing::ElementsAre;
using Testing::SnapshotContent;

class ServerMessage : public testing::Test {
protected:
    ServerMessage() {
        Com_RegisterFrameCvars();
        Testing::InstallPlayerStateTable();
        CL_ClearConnection();
        CL_ClearState();
        // The paks of a local server count as loaded.
        Cvar_Set("sv_running", "1");
    }
    ~ServerMessage() override {
        Cvar_Set("sv_running", "0");
        Cvar_Set("cl_shownet", "0");
    }

    /// Parses what `write` writes after the acknowledgement, as message `sequence`. Returns the message of the drop.
    std::string Parse(auto&& write, int sequence = 1) {
        // Only the parsing runs inside DropMessage, so a drop while the message is being written
        // cannot pass for the parser's.
        MessageBuffer msg;
        Testing::BeginServerMessage(msg, acknowledge);
        write(msg);
        return DropMessage([&] { Testing::ParseAsServerMessage(msg, sequence); });
    }

    // `delta` counts back from `sequence` to the message that `from` describes: sequence 11 with
    // delta 1 is coded against message 10. A full snapshot has delta 0 and a null `from`.
    std::string ParseSnapshot(int sequence, int delta, const SnapshotContent* from, const SnapshotContent& to) {
        return Parse([&](msg_t& msg) { Testing::WriteSnapshot(msg, delta, from, to, baselines); }, sequence);
    }

    static std::vector<int> Numbers(const clSnapshot_t& snap) {
        std::vector<int> numbers;
        for (const entityState_t& entity : snap.entities)
            numbers.push_back(entity.number);
        return numbers;
    }

    // Written at the head of each message that Parse builds, so a test sets it before the call.
    int acknowledge = 0;
    // The writer's side only. A test that uses a baseline must put the same one into
    // cl.entityBaselines, or the two sides would decode from different values.
    std::vector<entityState_t> baselines;
    Testing::LogCapture log;
};

TEST_F(ServerMessage, AGameStateStartsTheMapAfresh) {
    // These are remains of an earlier game, set so that their reset can be seen below.
    cl.snap.valid = true;
    clc.connectPacketCount = 3;
    // The SYSTEM_INFO flag is what lets the server overwrite a cvar that already exists;
    // cl_allowDownload below keeps its value.
    Cvar_Get("test_published", "old", Cvar::SYSTEM_INFO);
    // The second piece starts with three backslashes, which stand for an empty key with an empty
    // value, followed by one more ordinary pair.
    const std::string systemInfo = R"(\sv_serverid\77\test_published\new\test_unknown\set\cl_allowDownload\0)"
                                   R"(\\\test_afterEmptyKey\x)";
    // Quotes, comment marks, a backslash, a semicolon and line ends all have to arrive unchanged.
    // The 14 characters are repeated 500 times, which gives exactly 7000.
    std::string big;
    while (big.size() < 7000)
        big += "\"q\" // /* \\ ;\n";
    const entityState_t door{.number = 12, .origin = {1, 2, 3}};

    EXPECT_EQ(Parse([&](msg_t& msg) {
                  Testing::WriteGameState(msg, 40, {{0, "\\mapname\\yard"}, {1, systemInfo}, {1023, big}}, {door}, 5);
                  Testing::WriteServerCommand(msg, 41, "print hello");
              }),
              "");
    EXPECT_FALSE(cl.snap.valid);
    EXPECT_EQ(clc.connectPacketCount, 0);
    EXPECT_EQ(clc.clientNum, 5);
    EXPECT_EQ(cl.gameState[0], "\\mapname\\yard");
    // 1023 is the last slot, since index 1024 is refused as out of range.
    EXPECT_EQ(cl.gameState[1023], big);
    EXPECT_EQ(cl.entityBaselines[12].origin, door.origin);
    // The message goes on after the game state.
    EXPECT_EQ(clc.serverCommandSequence, 41);
    EXPECT_EQ(clc.serverCommands[41], "print hello");

    // The id is taken from sv_serverid in config string 1, not from a field of its own.
    EXPECT_EQ(cl.serverId, 77);
    EXPECT_EQ(Cvar::GetValue("test_published"), "new");
    EXPECT_EQ(Cvar::GetValue("test_unknown"), "set");
    // The engine's own cvars are not the server's to set, and the walk ends at an empty key.
    EXPECT_EQ(Cvar::GetValue("cl_allowDownload"), "1");
    EXPECT_FALSE(Cvar::GetFlags("test_afterEmptyKey"));
}

TEST_F(ServerMessage, MalformedMessagesEndTheGameWithTheirReason) {
    struct Case {
        const char* what;
        std::function<void(msg_t&)> write;
        const char* drop;
    };
    // Opens a game state and leaves it without an end, so that whatever `inside` writes is read by
    // the game state's parser and not by the one for whole messages.
    auto gameState = [](auto&& inside) {
        return [=](msg_t& msg) {
            MSG_WriteByte(msg, svc_gamestate);
            MSG_WriteLong(msg, 0);
            inside(msg);
        };
    };
    const std::vector<Case> cases = {
        {"op 0", [](msg_t& msg) { MSG_WriteByte(msg, svc_bad); }, "CL_ParseServerMessage: Illegible server message 0"},
        {"op 9", [](msg_t& msg) { MSG_WriteByte(msg, 9); }, "CL_ParseServerMessage: Illegible server message 9"},
        {"config string outside a game state", [](msg_t& msg) { MSG_WriteByte(msg, svc_configstring); },
         "CL_ParseServerMessage: Illegible server message 3"},
        {"baseline outside a game state", [](msg_t& msg) { MSG_WriteByte(msg, svc_baseline); },
         "CL_ParseServerMessage: Illegible server message 4"},
        {"cut server command",
         [](msg_t& msg) {
             // The command stops after two bytes, without its text, so the reader runs over the
             // end of the message.
             MSG_WriteByte(msg, svc_serverCommand);
             MSG_WriteShort(msg, 1);
         },
         "CL_ParseServerMessage: read past end of server message"},
        {"config string 1024", gameState([](msg_t& msg) {
             MSG_WriteByte(msg, svc_configstring);
             // The count itself is the first index that is too large.
             MSG_WriteShort(msg, MAX_CONFIGSTRINGS);
         }),
         "configstring > MAX_CONFIGSTRINGS"},
        {"config string -1", gameState([](msg_t& msg) {
             MSG_WriteByte(msg, svc_configstring);
             // A negative index needs a refusal as well, or it would reach in front of the array.
             // It shares the message of the upper bound.
             MSG_WriteShort(msg, -1);
         }),
         "configstring > MAX_CONFIGSTRINGS"},
        {"baseline beyond 13 bits", gameState([](msg_t& msg) {
             MSG_WriteByte(msg, svc_baseline);
             // The number is read as 8192 + 3 = 8195, while 13 bits end at 8191.
             Testing::WriteNoByteCode(msg, 3, GENTITYNUM_BITS - 8);
         }),
         "Baseline number out of range: 8195"},
        {"snapshot in a game state", gameState([](msg_t& msg) { MSG_WriteByte(msg, svc_snapshot); }),
         "CL_ParseGamestate: bad command byte"},
        {"cut game state", gameState([](msg_t&) {}), "CL_ParseGamestate: bad command byte"},
        {"area mask of 33",
         [](msg_t& msg) {
             MSG_WriteByte(msg, svc_snapshot);
             MSG_WriteLong(msg, 0);
             // The third byte is the length of the area mask. No mask follows, because the parser
             // has to stop at the length, before it copies anything.
             for (int value : {0, 0, 33})
                 MSG_WriteByte(msg, value);
         },
         "CL_ParseSnapshot: Invalid size 33 for areamask."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.write), c.drop) << c.what;
}

TEST_F(ServerMessage, AMessageMayEndWithoutItsEndMark) {
    // At this level the parser logs the name of each part it reads, which is how the test sees
    // that it came to a regular end.
    Cvar_Set("cl_shownet", "2");
    MessageBuffer msg;
    Testing::BeginServerMessage(msg);
    Testing::WriteServerCommand(msg, 1, "a");
    EXPECT_EQ(DropMessage([&] { Testing::ParseAsServerMessage(msg, 1); }), "");
    EXPECT_EQ(clc.serverCommands[1], "a");
    EXPECT_TRUE(log.Contains(":svc_serverCommand"));
    EXPECT_TRUE(log.Contains(":END OF MESSAGE")) << log.Text();
}

TEST_F(ServerMessage, EachServerCommandIsTakenOnce) {
    // Only a number above the last one taken counts. The second 2 and the late 1 are read, so that
    // the message stays in step, but their texts must not replace what is stored.
    EXPECT_EQ(Parse([](msg_t& msg) {
                  Testing::WriteServerCommand(msg, 1, "first");
                  Testing::WriteServerCommand(msg, 2, "second");
                  Testing::WriteServerCommand(msg, 2, "changed");
                  Testing::WriteServerCommand(msg, 1, "older");
              }),
              "");
    EXPECT_EQ(clc.serverCommandSequence, 2);
    EXPECT_EQ(clc.serverCommands[1], "first");
    EXPECT_EQ(clc.serverCommands[2], "second");
}

TEST_F(ServerMessage, TheAcknowledgementStaysWithinWhatWasSent) {
    struct Case {
        int sequence, acknowledged, expected;
    };
    // An acknowledgement may lie at most 256 behind the last command sent: 300 - 256 = 44 still
    // counts, 43 does not. One outside that range, or ahead of 300, is taken as 300. The extreme
    // values check that this holds where 300 minus the number no longer fits in 32 bits.
    for (auto [sequence, acknowledged, expected] :
         {Case{300, 250, 250}, Case{300, 44, 44}, Case{300, 43, 300}, Case{300, 301, 300}, Case{300, INT32_MAX, 300},
          Case{300, INT32_MIN, 300}, Case{5, 0, 0}}) {
        clc.reliableSequence = sequence;
        acknowledge = acknowledged;
        EXPECT_EQ(Parse([](msg_t&) {}), "");
        EXPECT_EQ(clc.reliableAcknowledge, expected) << sequence << ' ' << acknowledged;
    }
}

TEST_F(ServerMessage, SnapshotsMergeTheirEntitiesWithTheOneTheyAreCodedAgainst) {
    baselines = {{.number = 7, .modelindex = 4}};
    // The client gets the same baseline as the writer, as a game state would have given it.
    cl.entityBaselines[7] = baselines[0];
    SnapshotContent first{.serverTime = 100, .entities = {{.number = 1}, {.number = 5}, {.number = 9}}};
    ASSERT_EQ(ParseSnapshot(10, 0, nullptr, first), "");
    ASSERT_TRUE(cl.snap.valid);

    SnapshotContent second = first;
    second.serverTime = 150;
    // Each way of merging occurs: 1 and 9 stay as they were, 5 changes, and 7 is new and belongs
    // between two old ones.
    second.entities = {
        {.number = 1}, {.number = 5, .origin = {8, 0, 0}}, {.number = 7, .modelindex = 4, .frame = 2}, {.number = 9}};
    ASSERT_EQ(ParseSnapshot(11, 1, &first, second), "");
    EXPECT_THAT(Numbers(cl.snap), ElementsAre(1, 5, 7, 9));
    EXPECT_EQ(cl.snap.entities[1].origin, Vec3(8, 0, 0));
    // The model index equals the baseline's, so the client has to take it from there; only the
    // frame differs.
    EXPECT_EQ(cl.snap.entities[2].modelindex, 4);
    EXPECT_EQ(cl.snap.deltaNum, 10);

    SnapshotContent third = second;
    // Index 1 is entity 5. It has to vanish from the client's list although the two around it
    // stay.
    third.entities.erase(third.entities.begin() + 1);
    ASSERT_EQ(ParseSnapshot(12, 1, &second, third), "");
    EXPECT_THAT(Numbers(cl.snap), ElementsAre(1, 7, 9));
    EXPECT_EQ(cl.snapshots[12].serverTime, cl.snap.serverTime);
    EXPECT_TRUE(cl.newSnapshots);
}

TEST_F(ServerMessage, ASnapshotAgainstALostOneIsDropped) {
    // Invalidating every slot makes sure that the full snapshot cannot lean on an earlier one.
    SnapshotContent content{.serverTime = 100, .entities = {{.number = 3}}};
    // A full frame stands on its own.
    for (clSnapshot_t& slot : cl.snapshots.slots)
        slot.valid = false;
    ASSERT_EQ(ParseSnapshot(10, 0, nullptr, content), "");
    EXPECT_TRUE(cl.snap.valid);
    EXPECT_EQ(cl.snap.deltaNum, -1);

    SnapshotContent later = content;
    later.serverTime = 200;
    // Slot 10 now holds 42, and slot 7 nothing.
    ASSERT_EQ(ParseSnapshot(42, 0, nullptr, content), "");
    // The 32 slots are used in turn, so 42 has overwritten 10. Message 43 asks for 43 - 33 = 10
    // and finds 42 there. Message 44 asks for 44 - 5 = 39, which falls on slot 39 - 32 = 7. Both
    // are read to their end without a drop, but the current snapshot stays 42.
    ASSERT_EQ(ParseSnapshot(43, 33, &content, later), "");
    EXPECT_EQ(cl.snap.messageNum, 42);
    EXPECT_EQ(ParseSnapshot(44, 5, &content, later), "");
    EXPECT_EQ(cl.snap.messageNum, 42);
    EXPECT_TRUE(log.Contains("Delta from invalid frame (not supposed to happen!)."));
}

TEST_F(ServerMessage, SnapshotsThatNeverCameAreForgotten) {
    struct Case {
        int from, to;
        std::vector<int> forgotten;
    };
    for (const Case& c : {Case{10, 12, {11}}, Case{10, 100, {69, 99}}}) {
        // With all slots valid beforehand, each invalid one found later was cleared by this
        // message.
        for (clSnapshot_t& slot : cl.snapshots.slots)
            slot.valid = true;
        cl.snap.messageNum = c.from;
        ASSERT_EQ(ParseSnapshot(c.to, 0, nullptr, {}), "");
        int invalid = 0;
        for (const clSnapshot_t& slot : cl.snapshots.slots)
            invalid += !slot.valid;
        // From 10 to 12 only 11 was skipped: 12 - max(11, -19) = 1. From 10 to 100 the gap is
        // wider than the 32 slots, so only the last 31 numbers count: 100 - max(11, 69) = 31,
        // which are 69 to 99.
        EXPECT_EQ(invalid, c.to - std::max(c.from + 1, c.to - 31)) << c.to;
        for (int number : c.forgotten)
            EXPECT_FALSE(cl.snapshots[number].valid) << number;
        EXPECT_TRUE(cl.snapshots[c.to].valid);
    }
}

TEST_F(ServerMessage, PingIsTheAgeOfTheFirstPacketThatTheSnapshotHasSeen) {
    // The next packet to send is 20, so the newest one sent is 19. Entries with higher numbers are
    // filled in below as well, but must not be used.
    clc.netchan.outgoingSequence = 20;
    cls.realtime = 1000;
    for (int i = 0; i < PACKETS_KEPT; i++)
        cl.outPackets[i + 1] = {.serverTime = 500 + 10 * i, .realtime = 600 + 10 * i};
    struct Case {
        int commandTime, ping;
    };
    // The search goes back from packet 19 to the first whose server time is not after the command
    // time. Packet 19 has server time 500 + 180 = 680 and was sent at 780, so 680, 689 and 10000
    // all give 220. For 505 only packet 1 fits, sent at 600, which gives 400. Nothing is as old as
    // 400, and the ping becomes 999.
    for (auto [commandTime, ping] : {Case{680, 1000 - 780}, Case{689, 1000 - 780}, Case{10000, 1000 - 780},
                                     Case{505, 1000 - 600}, Case{400, 999}}) {
        SnapshotContent content;
        content.ps.commandTime = commandTime;
        ASSERT_EQ(ParseSnapshot(cl.snap.messageNum + 1, 0, nullptr, content), "");
        EXPECT_EQ(cl.snap.ping, ping) << commandTime;
    }
}

TEST_F(ServerMessage, EntityNumbersMustBeInRangeAndInOrder) {
    // Writes a full snapshot with an empty area mask and a default player state, up to the point
    // where the entities begin. Those are left to `write`.
    auto entities = [](auto&& write) {
        return [=](msg_t& msg) {
            MSG_WriteByte(msg, svc_snapshot);
            MSG_WriteLong(msg, 0);
            for (int value : {0, 0, 0})
                MSG_WriteByte(msg, value);
            MSG_WriteDeltaPlayerstate(msg, nullptr, {});
            MSG_WriteShort(msg, 1);
            write(msg);
        };
    };
    // The largest value of the remaining five bits: 8192 + 31 = 8223.
    EXPECT_EQ(Parse(entities([](msg_t& msg) { Testing::WriteNoByteCode(msg, 31, GENTITYNUM_BITS - 8); })),
              "CL_ParsePacketEntities: Entity number 8223 out of range");
    const entityState_t none{}, five{.number = 5, .eType = 1}, three{.number = 3, .eType = 1};
    // After entity 5, both another 5 and a 3 are refused, so the numbers must rise strictly. The
    // merge with the older snapshot walks both lists side by side and depends on that order.
    for (const auto& second : {five, three})
        EXPECT_EQ(Parse(entities([&](msg_t& msg) {
                      MSG_WriteDeltaEntity(msg, &none, &five, true);
                      MSG_WriteDeltaEntity(msg, &none, &second, true);
                  })),
                  Str::Format("CL_ParsePacketEntities: Entity number %i out of order", second.number));
}

TEST_F(ServerMessage, ADownloadThatWasNotAskedForIsStopped) {
    // Only block 0 carries the total size. The command at the end shows whether the parser skipped
    // exactly the bytes of the download.
    auto download = [](int block, int chunk) {
        return [=](msg_t& msg) {
            MSG_WriteByte(msg, svc_download);
            MSG_WriteShort(msg, block);
            if (block == 0)
                MSG_WriteLong(msg, 5000);
            MSG_WriteShort(msg, chunk);
            // Stops 64 bytes short of a full message, so that a chunk length too large to be real
            // can be announced without overflowing the writer.
            for (int i = 0; i < chunk && i < MAX_MSGLEN - 64; i++)
                MSG_WriteByte(msg, i);
            Testing::WriteServerCommand(msg, 1, "after");
        };
    };
    EXPECT_EQ(Parse(download(0, 3)), "");
    // The client asks the server to stop, but still reads the unwanted data to its end; otherwise
    // "after" would be lost.
    EXPECT_EQ(clc.reliableCommands[clc.reliableSequence], "stopdl");
    EXPECT_EQ(clc.serverCommands[1], "after");
    EXPECT_TRUE(log.Contains("Server sending download, but no download was requested"));

    EXPECT_EQ(Parse(download(0xFFFE, 0)), "");
    // One byte above the limit is refused by its size. The next line announces 32768, which passes
    // that check and fails only because the message holds fewer bytes.
    EXPECT_EQ(Parse(download(0x8000, 32769)), "CL_ParseDownload: Invalid size 32769 for download chunk.");
    EXPECT_EQ(Parse(download(1, 32768)), "CL_ParseServerMessage: read past end of server message");

    EXPECT_EQ(Parse([](msg_t& msg) {
                  MSG_WriteByte(msg, svc_download);
                  // Block 0xFFFF announces a download from the web: a URL and two numbers take the
                  // place of a chunk. They too must be read in full although nothing was
                  // requested.
                  MSG_WriteShort(msg, 0xFFFF);
                  MSG_WriteString(msg, "http://example.invalid/pkg/map_1.tvx");
                  MSG_WriteLong(msg, 10);
                  MSG_WriteLong(msg, 26);
                  // Numbered 2 because command 1 was already taken above, and a repeated number
                  // would be ignored.
                  Testing::WriteServerCommand(msg, 2, "after");
              }),
              "");
    EXPECT_EQ(clc.serverCommands[2], "after");
}

} // namespace

namespace {

/// How often a game state ended its download phase.
int downloadPhasesEnded = 0;

} // namespace

// Plays the same game state under three settings. The first two must drop, each with its own
// reason; the third must start a download and leave the phase open.
TEST_F(ServerMessage, MissingPaksEndTheGameUnlessTheyMayBeFetched) {
    Testing::TestFileSystem files;
    files.AddPak("graventhorpe_1.0.tvx", {{"default.cfg", ""}});
    // The fixture's local server has to be off, since its paks count as loaded and none would be
    // missing.
    Cvar_Set("sv_running", "0");
    // Counts in a global because the lambda captures nothing. The hook would otherwise stay in
    // place for later tests, so it is reset at the end.
    downloadHooks.complete = [] { downloadPhasesEnded++; };
    const auto gameState = [](msg_t& msg) {
        Testing::WriteGameState(msg, 0, {{1, "\\sv_serverid\\3\\sv_paks\\missing_2.0_0123abcd.tvx"}});
    };

    Cvar_Set("cl_allowDownload", "0");
    EXPECT_EQ(Parse(gameState), "Client is missing paks but downloads are disabled");
    Cvar_Set("cl_allowDownload", "1");
    // Downloads are allowed by now, so only the demo can be the reason for this drop.
    clc.demoplaying = true;
    EXPECT_EQ(Parse(gameState), "Client is missing paks needed by the demo");
    clc.demoplaying = false;
    EXPECT_EQ(downloadPhasesEnded, 0);

    // Allowed, the pak is asked for, and the phase goes on until it has come.
    EXPECT_EQ(Parse(gameState), "");
    // The rest of the system info is already in force while the pak is still to come.
    EXPECT_EQ(cl.serverId, 3);
    EXPECT_EQ(downloadPhasesEnded, 0);
    EXPECT_EQ(cls.state, ConnectionState::DOWNLOADING);
    EXPECT_EQ(clc.reliableCommands[clc.reliableSequence], "download missing_2.0_0123abcd.tvx");
    // The download is still pending here. It is cleared while the test's file system and hook
    // stand, and only then is the hook removed.
    CL_ClearDownloads();
    downloadHooks = {};
}

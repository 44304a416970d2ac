/*
 * Records and plays demos made of server messages that are built in memory, and checks the record
 * format, the choice of file, the status cvars and the console commands. The fixture supplies a
 * game state, a full snapshot at time 100 and a delta snapshot at 150 coded against it. Recording
 * tests parse a message first and then offer it to the recorder, as the parser decides when
 * keeping may begin. Playback tests write a file with WriteDemo and run it with Play, which turns
 * the drop at the end into its message. clc, cl and cls are global, so whatever a test sets beyond
 * the fixture's cleanup it puts back itself.
 */
#include <gmock/gmock.h>

#include "common/errors.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/demo_file.h"
#include "engine/client/demo_playback.h"
#include "engine/client/demo_record.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "support/client/server_messages.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/filesystem/test_file_system.h"

namespace {

using Testing::DropMessage;
using Testing::SnapshotContent;

// Serves both as the baseline of entity 12 and as its state in the first snapshot.
const entityState_t door{.number = 12, .origin = {1, 2, 3}, .modelindex = 2};

class Demo : public testing::Test {
protected:
    Demo() {
        Com_RegisterFrameCvars();
        Testing::InstallPlayerStateTable();
        CL_ClearConnection();
        CL_ClearState();
        // The paks of a local server count as loaded.
        Cvar_Set("sv_running", "1");
        first.serverTime = 100;
        first.entities = {door};
        // The second snapshot differs from the first by its time and the door's place, which is
        // what the delta has to carry.
        second = first;
        second.serverTime = 150;
        second.entities[0].origin = {4, 2, 3};
    }
    ~Demo() override {
        // Play leaves its file open, so a handle that is still in clc is closed before the
        // connection is cleared.
        if (clc.demofile)
            FS_FCloseFile(clc.demofile);
        CL_ClearConnection();
        Cvar_Set("sv_running", "0");
    }

    /// A message of the server, as it follows the channel's header.
    static Bytes Message(auto&& write, int acknowledge = 0) {
        MessageBuffer msg;
        Testing::BeginServerMessage(msg, acknowledge);
        write(msg);
        // A copy, since the buffer ends with this function.
        return Bytes(msg.Content().begin(), msg.Content().end());
    }

    // The 2 and the 3 come back after parsing as the server command sequence and the client
    // number. String 700 is the long one, which shows whether a recorded header keeps it whole.
    Bytes GameState(std::string_view map = "yard") const {
        return Message([&](msg_t& msg) {
            Testing::WriteGameState(msg, 2, {{0, Str::Format("\\mapname\\%s", map)}, {700, bigString}}, {door}, 3);
        });
    }
    Bytes FullSnapshot() const {
        return Message([&](msg_t& msg) { Testing::WriteSnapshot(msg, 0, nullptr, first, {door}); });
    }
    Bytes DeltaSnapshot() const {
        // The 1 counts messages back: the delta is coded against the message just before its own
        // number, so it has to follow the full snapshot directly.
        return Message([&](msg_t& msg) { Testing::WriteSnapshot(msg, 1, &first, second, {door}); });
    }

    static void Parse(ByteSpan message, int sequence) {
        MessageBuffer msg(message);
        Testing::ParseAsServerMessage(msg, sequence);
    }

    /// A demo file of these messages, numbered from 1, with the end mark, or else without the last byte.
    void WriteDemo(std::string_view name, const std::vector<Bytes>& messages, bool cut = false) const {
        ByteWriter file;
        // Numbers without gaps keep a delta next to the snapshot it is based on.
        for (size_t i = 0; i < messages.size(); i++)
            file.Append(CL_DemoRecord(static_cast<int32_t>(i + 1), messages[i]));
        if (!cut)
            file.Append(CL_DemoEndMark());
        // The flag counts as one byte here, so a cut file loses the last byte of its last message,
        // besides the end mark.
        files.Home().Write(Str::Format("demos/%s", name), file.View().first(file.Size() - cut));
    }

    struct Record {
        DemoRecord kind;
        int32_t sequence = 0;
        Bytes message;
    };

    // Reads until something other than a message turns up and returns that as the last record, so
    // the result has at least one entry even for an empty file.
    static std::vector<Record> ReadRecords(ByteSpan file) {
        ByteReader reader(file);
        const DemoSource source = [&](std::span<std::byte> out) {
            // Gives fewer bytes than asked for when the data run out, which is how the reader
            // notices a short header or a cut message.
            const ByteSpan taken = reader.Take(std::min(out.size(), reader.Remaining()));
            std::copy(taken.begin(), taken.end(), out.begin());
            return taken.size();
        };
        std::vector<Record> records;
        for (;;) {
            MessageBuffer msg;
            Record record{};
            record.kind = CL_ReadDemoRecord(source, record.sequence, msg);
            record.message.assign(msg.Content().begin(), msg.Content().end());
            records.push_back(std::move(record));
            if (records.back().kind != DemoRecord::MESSAGE)
                return records;
        }
    }

    /// Plays a demo to its end, and returns the message of the drop that ends it, which must be an error unless the
    /// demo completed. The file stays open, as the drop handling would close it.
    static std::string Play(std::string_view name) {
        // Closes the file left by an earlier run and clears the handle, so that a test can play
        // several demos in a row.
        FS_FCloseFile(std::exchange(clc.demofile, 0));
        try {
            CL_PlayDemo(name);
        } catch (const Sys::DropErr& drop) {
            EXPECT_EQ(drop.error, drop.message != "Demo completed") << drop.message;
            return drop.message;
        }
        // Reached if the demo starts without a drop. The empty text then fails any comparison with
        // an expected message.
        return "";
    }

    // Long, and with quotes, slashes and a line break, which must come back from a demo unchanged.
    std::string bigString = std::string(3000, 'x') + "\"\\/\n//";
    SnapshotContent first, second;
    Testing::TestFileSystem files;
    Testing::LogCapture log;
};

TEST_F(Demo, ARecordingBeginsWithTheGameStateAndKeepsMessagesFromAFullSnapshotOn) {
    // The recording's header must carry this number, which the test later finds as the
    // acknowledged command.
    clc.reliableSequence = 6;
    Parse(GameState(), 5);
    Parse(DeltaSnapshot(), 6);

    CL_Record("take");
    EXPECT_TRUE(log.Contains("recording to demos/take.dm_86."));
    EXPECT_EQ(Cvar::GetValue("demo.status.isrecording"), "1");
    EXPECT_EQ(Cvar::GetValue("demo.status.filename"), "take");
    // A message coded against one that the demo lacks is not kept.
    const Bytes delta = DeltaSnapshot(), full = FullSnapshot();
    Parse(delta, 7);
    CL_RecordServerMessage(delta);
    EXPECT_TRUE(clc.demowaiting);
    // Parsing a full snapshot ends the wait, so it has to come before the recording call, or this
    // message would be left out like the delta before it.
    Parse(full, 8);
    CL_RecordServerMessage(full);
    Parse(delta, 9);
    CL_RecordServerMessage(delta);
    CL_StopRecord();
    EXPECT_TRUE(log.Contains("Stopped demo."));
    EXPECT_EQ(Cvar::GetValue("demo.status.isrecording"), "0");
    EXPECT_EQ(Cvar::GetValue("demo.status.filename"), "");

    const std::string file = files.Home().Read("demos/take.dm_86");
    // The end mark is a sequence and a length that are both -1, eight bytes of 0xff.
    EXPECT_TRUE(file.ends_with(std::string(8, '\xff')));
    const std::vector<Record> records = ReadRecords(AsBytes(file));
    // The header, the full snapshot, the delta after it and the end mark; the delta numbered 7 is
    // missing.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].sequence, 5);
    EXPECT_EQ(records[1].sequence, 8);
    EXPECT_EQ(records[1].message, full);
    EXPECT_EQ(records[2].sequence, 9);
    EXPECT_EQ(records[3].kind, DemoRecord::END);

    // The header alone makes the same game state.
    CL_ClearConnection();
    CL_ClearState();
    clc.reliableSequence = 6;
    Parse(records[0].message, 5);
    EXPECT_EQ(clc.reliableAcknowledge, 6);
    EXPECT_EQ(clc.serverCommandSequence, 2);
    EXPECT_EQ(clc.clientNum, 3);
    EXPECT_EQ(cl.gameState[0], "\\mapname\\yard");
    EXPECT_EQ(cl.gameState[700], bigString);
    EXPECT_EQ(cl.entityBaselines[12].origin, door.origin);
    EXPECT_EQ(cl.entityBaselines[12].modelindex, 2);
    Parse(records[1].message, 8);
    Parse(records[2].message, 9);
    // The delta found its base among the recorded messages, which is why it could be decoded to
    // the time 150.
    EXPECT_EQ(cl.snap.serverTime, 150);
    EXPECT_EQ(cl.snap.entities.at(0).origin, second.entities[0].origin);
}

TEST_F(Demo, RecordsEndAtTheMarkAtAShortHeaderOrAtABadLength) {
    // Writes the words of a record's header, its sequence and its length, followed by a number of
    // zero bytes as the message.
    auto words = [](std::initializer_list<int32_t> values, size_t extra = 0) {
        ByteWriter out;
        for (int32_t value : values)
            out.Write(value);
        out.Append(Bytes(extra));
        return out.Finish();
    };
    // A length of 0 is a valid message, and any negative length ends the demo. A message with 99
    // of its 100 bytes counts as cut and yields no content. Up to MAX_MSGLEN a message is read,
    // while one byte more is an error and not an end.
    const struct {
        const char* what;
        Bytes file;
        DemoRecord kind;
        size_t length;
    } cases[] = {
        {"end mark", words({-1, -1}), DemoRecord::END, 0},
        {"nothing", {}, DemoRecord::END, 0},
        {"no length", words({7}), DemoRecord::END, 0},
        {"length below -1", words({7, -2}, 8), DemoRecord::END, 0},
        {"empty message", words({7, 0}), DemoRecord::MESSAGE, 0},
        {"largest message", words({7, MAX_MSGLEN}, MAX_MSGLEN), DemoRecord::MESSAGE, MAX_MSGLEN},
        {"cut message", words({7, 100}, 99), DemoRecord::TRUNCATED, 0},
    };
    for (const auto& c : cases) {
        const std::vector<Record> records = ReadRecords(c.file);
        EXPECT_EQ(records[0].kind, c.kind) << c.what;
        EXPECT_EQ(records[0].message.size(), c.length) << c.what;
    }
    EXPECT_EQ(DropMessage([&] {
                  ReadRecords(words({7, MAX_MSGLEN + 1}, MAX_MSGLEN + 1));
              }),
              "CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN");
}

TEST_F(Demo, PlaybackParsesEveryRecordAndEndsWithoutAnError) {
    WriteDemo("whole.dm_86", {GameState(), FullSnapshot(), DeltaSnapshot()});
    EXPECT_EQ(Play("whole"), "Demo completed");
    EXPECT_EQ(cl.gameState[700], bigString);
    EXPECT_EQ(cl.snap.serverTime, 150);
    EXPECT_EQ(clc.demoName, "whole");
    EXPECT_TRUE(clc.demoplaying);
    EXPECT_FALSE(log.Contains("truncated"));

    // A cut demo plays up to its last whole record.
    WriteDemo("cut.dm_86", {GameState(), FullSnapshot(), DeltaSnapshot()}, true);
    EXPECT_EQ(Play("cut"), "Demo completed");
    EXPECT_TRUE(log.Contains("Demo file was truncated."));
    // The delta is the record that lost its last byte, so the state stays at the full snapshot's
    // time of 100.
    EXPECT_EQ(cl.snap.serverTime, 100);

    // Malformed messages end it with the parser's error.
    WriteDemo("bad.dm_86", {GameState(), Message([](msg_t& msg) { MSG_WriteByte(msg, 9); })});
    EXPECT_EQ(Play("bad"), "CL_ParseServerMessage: Illegible server message 9");
}

// A bare name finds the .dm_85 file first and falls back to .dm_86, so "both" plays the old map. A
// name with its extension, in either case, picks that very file.
TEST_F(Demo, PlaybackFindsTheFileOfEitherProtocol) {
    WriteDemo("both.dm_85", {GameState("old")});
    WriteDemo("both.dm_86", {GameState("new")});
    WriteDemo("late.dm_86", {GameState("late")});
    WriteDemo("CAPS.DM_86", {GameState("caps")});
    const struct {
        const char* name;
        const char* map;
    } cases[] = {{"both", "old"}, {"late", "late"}, {"both.dm_86", "new"}, {"CAPS.DM_86", "caps"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Play(c.name), "Demo completed") << c.name;
        EXPECT_EQ(cl.gameState[0], Str::Format("\\mapname\\%s", c.map)) << c.name;
    }
    EXPECT_EQ(Play("absent"), "couldn't open demos/absent.dm_86");
}

TEST_F(Demo, PlaybackNeedsTheDemosPaks) {
    // The fixture's local server would make the paks count as loaded.
    Cvar_Set("sv_running", "0");
    WriteDemo("paks.dm_86", {Message([](msg_t& msg) {
                  Testing::WriteGameState(msg, 0, {{1, R"(\sv_serverid\1\sv_paks\absent_1_00000001.tvx)"}});
              })});
    // With downloads off, a missing pak has to end the playback.
    Cvar_Set("cl_allowDownload", "0");
    EXPECT_EQ(Play("paks"), "Client is missing paks needed by the demo");
    Cvar_Set("cl_allowDownload", "1");
}

TEST_F(Demo, ADefaultNameHoldsTheTimeTheServerAndTheMap) {
    clc.serverAddress.type = NETADR_LOOPBACK;
    // The directory and the extension are dropped, so the file name ends in "yard".
    cl.mapname = "maps/yard.bsp";
    CL_Record("");
    EXPECT_THAT(log.Text(),
                testing::ContainsRegex("recording to demos/[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}_loopback_yard"
                                       "\\.dm_86\\."));
    CL_StopRecord();

    // A name that the home path refuses.
    CL_Record("a b");
    EXPECT_TRUE(log.Contains("couldn't open demos/a b.dm_86."));
    EXPECT_FALSE(clc.demorecording);
}

TEST_F(Demo, AutomaticRecordingStartsAtAFullSnapshotButNotDuringPlayback) {
    Cvar_Set("cl_autorecord", "1");
    clc.serverAddress.type = NETADR_LOOPBACK;
    clc.demoplaying = true;
    Parse(GameState(), 1);
    Parse(FullSnapshot(), 2);
    // The full snapshot came while a demo was playing, so it must not start a recording.
    EXPECT_FALSE(clc.demorecording);

    clc.demoplaying = false;
    Parse(FullSnapshot(), 3);
    EXPECT_TRUE(clc.demorecording);
    // The snapshot that starts the recording isn't kept itself; the wait goes on until the next
    // full one.
    EXPECT_TRUE(clc.demowaiting);
    // No map name is set in this test, so nothing follows the last underscore.
    EXPECT_THAT(log.Text(), testing::ContainsRegex("recording to demos/[0-9_-]+_loopback_\\.dm_86\\."));
    // The next full snapshot is the first message kept.
    Parse(FullSnapshot(), 4);
    EXPECT_FALSE(clc.demowaiting);
    CL_StopRecord();
    Cvar_Set("cl_autorecord", "0");
}

TEST_F(Demo, TheCommandsRecordOnlyInALevelAndOnlyOnce) {
    EXPECT_THAT(Testing::RunCommands("demo_record"), testing::HasSubstr("You must be in a level to record."));
    cls.state = ConnectionState::ACTIVE;
    clc.serverAddress.type = NETADR_LOOPBACK;
    const std::string first = Testing::RunCommands("demo_record one");
    EXPECT_THAT(first, testing::HasSubstr("You should set 'g_synchronousClients 1' for smoother demo recording"));
    EXPECT_THAT(first, testing::HasSubstr("recording to demos/one.dm_86."));
    EXPECT_THAT(Testing::RunCommands("demo_record two"), testing::HasSubstr("Already recording."));
    EXPECT_THAT(Testing::RunCommands("demo_record_stop"), testing::HasSubstr("Stopped demo."));
    EXPECT_THAT(Testing::RunCommands("demo_record_stop"), testing::HasSubstr("Not recording a demo."));
    EXPECT_THAT(Testing::RunCommands("demo_play"), testing::HasSubstr("starts playing a demo file"));
    EXPECT_THAT(Testing::RunCommands("demo_video"),
                testing::HasSubstr("The demo_video command can only be used when playing back demos"));

    // Playback and recording share the file.
    clc.demoplaying = true;
    EXPECT_THAT(Testing::RunCommands("demo_record three"), testing::HasSubstr("You must be in a level to record."));
    cls.state = ConnectionState::DISCONNECTED;

    files.Home().Write("demos/one-more.dm_86", "");
    files.Home().Write("demos/other.dm_85", "");
    // The names come without their extension, and "other" is missing because the completion lists
    // .dm_86 files.
    EXPECT_THAT(Testing::CompleteLine("demo_play o"), testing::ElementsAre("one", "one-more"));
}

TEST_F(Demo, ATimedDemoStepsFiftyMillisecondsAFrameAndReportsItsRate) {
    std::vector<Bytes> messages = {GameState(), FullSnapshot()};
    SnapshotContent from = first;
    // Six deltas, from 150 to 400, each coded against the one before it.
    for (int time = 150; time <= 400; time += 50) {
        SnapshotContent to = from;
        to.serverTime = time;
        messages.push_back(Message([&](msg_t& msg) { Testing::WriteSnapshot(msg, 1, &from, to, {door}); }));
        from = to;
    }
    WriteDemo("timed.dm_86", messages);
    // Opened by hand rather than through Play, so that the test can step the frames itself. The
    // two reads below take the game state and the snapshot at 100.
    ASSERT_GT(FS_FOpenFileRead("demos/timed.dm_86", &clc.demofile), 0);
    clc.demoplaying = true;
    CL_ReadDemoMessage();
    CL_ReadDemoMessage();
    cls.state = ConnectionState::ACTIVE;
    clc.timeDemoBaseTime = cl.snap.serverTime;
    Cvar_Set("demo.timedemo", "1");

    // Each frame reads until the newest snapshot is ahead of the time.
    CL_ReadDemoToServerTime();
    EXPECT_EQ(cl.serverTime, 150);
    EXPECT_EQ(cl.snap.serverTime, 200);
    // Pretends that the run began a second earlier, so the report shows 1.x seconds without a
    // wait.
    clc.timeDemoStart -= 1000;
    CL_ReadDemoToServerTime();
    EXPECT_EQ(cl.serverTime, 200);
    EXPECT_EQ(cl.snap.serverTime, 250);
    Cvar_Set("timescale", "2");
    std::string end = DropMessage([] {
        // Two frames have run, at 150 and 200. The next four reach 250, 300, 350 and 400, and at
        // 400 no newer snapshot is left, so the demo ends there with 6 frames. Ten is just an
        // upper bound.
        for (int frame = 0; frame < 10; frame++)
            CL_ReadDemoToServerTime();
    });
    EXPECT_EQ(end, "Demo completed");
    EXPECT_EQ(clc.timeDemoFrames, 6);
    EXPECT_THAT(log.Text(), testing::ContainsRegex("6 frames, 1\\.[0-9]s: [0-9.]+ fps"));
    // The end of the demo puts the time scale back from 2.
    EXPECT_EQ(Cvar::GetValue("timescale"), "1");
    Cvar_Set("demo.timedemo", "0");
    cls.state = ConnectionState::DISCONNECTED;
}

TEST_F(Demo, AVideoOfADemoTakesTheNextFreeName) {
    clc.demoplaying = true;
    clc.demoName = "match";
    cls.glconfig.windowWidth = 64;
    cls.glconfig.windowHeight = 48;
    EXPECT_THAT(Testing::RunCommands("demo_video"), testing::HasSubstr("Writing demo video to videos/match-0000.avi"));
    Testing::RunCommands("demo_video_stop");
    // Number 0000 now exists, so the next video takes 0001. A name given with the command is used
    // as it is, without a number.
    EXPECT_THAT(Testing::RunCommands("demo_video"), testing::HasSubstr("Writing demo video to videos/match-0001.avi"));
    Testing::RunCommands("demo_video_stop");
    EXPECT_THAT(Testing::RunCommands("demo_video named"), testing::HasSubstr("Writing demo video to videos/named.avi"));
    Testing::RunCommands("demo_video_stop");
    EXPECT_TRUE(files.Home().Exists("videos/match-0001.avi"));
    // The fixture's destructor doesn't reset cls.
    cls.glconfig = {};
}

} // namespace

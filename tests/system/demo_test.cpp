/*
 * Checks demo playback from two sources: records assembled here from a scripted client's messages,
 * and a file the engine records itself. The first test plays a complete, a cut and a missing demo
 * while the engine hosts a map. The second replays one recording as a video, then as a timed run,
 * and compares the reported frame counts with what was produced.
 */
#include <gmock/gmock.h>

#include <cstdio>

#include "common/bytes.h"
#include "common/format.h"
#include "support/temp_dir.h"
#include "system/harness/engine.h"
#include "system/harness/scripted_client.h"

using namespace Testing;

namespace {

/// What a player of the sample map received, as demo records: the game state, and snapshots from the first that
/// stands on its own.
std::string RecordYard(uint16_t port) {
    ScriptedClient client(port);
    EXPECT_EQ(client.Connect(), "connectResponse");
    ByteWriter demo;
    auto keep = [&](const ServerMessage& message) {
        // A record is two 32-bit integers, sequence and length, followed by the content, so a
        // 100-byte message takes 108 bytes.
        demo.Write(static_cast<int32_t>(message.sequence), static_cast<int32_t>(message.content.size()));
        demo.Append(message.content);
    };
    keep(client.ReceiveGameState());
    int moveTime = 0, kept = 0;
    // Messages without a usable snapshot use up a try too, so a silent or unsuitable server ends
    // the loop after 100 and fails the count below.
    for (int tries = 0; tries < 100 && kept < 5; tries++) {
        client.Send({}, ++moveTime);
        const ServerMessage message = client.Receive();
        // The first snapshot kept must not be a delta, since the demo would lack its base; once
        // one is kept, later deltas are accepted.
        if (message.snapshot && (kept > 0 || message.snapshot->deltaNum <= 0)) {
            keep(message);
            kept++;
        }
    }
    EXPECT_EQ(kept, 5);
    return std::string(AsText(demo.View()));
}

} // namespace

TEST(Demo, PlaysWhileHostingOnceTheServerHasStopped) {
    // A busy machine can hold the server's answer to a connect for seconds after its challenge.
    Engine engine({.settings = {{"server.challenge.timeout", "60"}}, .arguments = {"+map", "yard"}});
    engine.WaitFor("-----------------------------------\n");
    const std::string records = RecordYard(static_cast<uint16_t>(std::stoi(engine.Get("net_currentPort"))));
    // Eight 0xff bytes fill the place of a record's sequence and length, making both read as -1.
    const std::string endMark(8, '\xff');
    engine.Home().Write("demos/yard.dm_86", records + endMark);
    // Three bytes short and without the end mark, the last record announces more content than the
    // file holds.
    engine.Home().Write("demos/cut.dm_86", records.substr(0, records.size() - 3));

    engine.Send("demo_play yard");
    // The server goes first, and the demo's game state loads the map's pak anew.
    engine.WaitFor("----- Server Shutdown -----");
    engine.WaitFor("map-yard_");
    engine.WaitFor("Demo completed");
    engine.Send("demo_play cut");
    engine.WaitFor("Demo file was truncated.");
    engine.WaitFor("Demo completed");
    EXPECT_EQ(engine.Get("com_errorMessage"), "");
    EXPECT_EQ(engine.Get("sv_running"), "0");
    EXPECT_THAT(engine.Log(), testing::Not(testing::HasSubstr("missing paks")));

    engine.Send("demo_play absent");
    engine.WaitFor("couldn't open demos/absent.dm_86");
}

TEST(Demo, ALiveRecordingReplaysAsAVideoAndTimed) {
    Engine engine({.settings = {{"g_synchronousClients", "1"}, {"server.challenge.timeout", "60"}},
                   .arguments = {"+map", "yard"}});
    engine.RunUntil("demo_record live", "recording to demos/live.dm_86.");
    engine.WaitFrames(60);
    EXPECT_EQ(engine.Get("demo.status.filename"), "live");
    EXPECT_THAT(engine.Run("demo_record_stop"), testing::HasSubstr("Stopped demo."));
    const std::string demo = engine.Home().Read("demos/live.dm_86");
    EXPECT_EQ(demo.substr(demo.size() - 8), std::string(8, '\xff'));

    engine.Send("demo_play live; demo_video");
    engine.WaitFor("Writing demo video to videos/live-0000.avi");
    // The video closes with the connection that the end of the demo drops.
    engine.WaitFor("Demo completed");
    const std::string wrote = engine.WaitFor("frames to videos/live-0000.avi");
    int frames = 0;
    // Scanning starts at "Wrote " because the returned text may have something before it; "Wrote
    // 42:0 frames" yields 42.
    ASSERT_EQ(std::sscanf(wrote.c_str() + wrote.find("Wrote "), "Wrote %d:0 frames", &frames), 1);
    EXPECT_GT(frames, 5);
    // ffprobe decodes the video and counts its frames itself, which checks the engine's figure
    // against the file.
    EXPECT_THAT(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of "
                      "default=nw=1 '" +
                      engine.Home().Path("videos/live-0000.avi") + "'"),
                testing::HasSubstr(Str::Format("nb_read_frames=%d", frames)));

    engine.Send("set demo.timedemo 1; demo_play live");
    int timed = 0;
    // Here the number has to open the returned text, or sscanf converts nothing and the assertion
    // stops the test.
    ASSERT_EQ(std::sscanf(engine.WaitFor(" fps").c_str(), "%d frames", &timed), 1);
    EXPECT_GT(timed, 5);
    engine.WaitFor("Demo completed");
    EXPECT_EQ(engine.Get("com_errorMessage"), "");
    EXPECT_EQ(engine.Get("sv_running"), "0");
}

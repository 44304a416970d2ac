/*
 * Checks the playback of RoQ videos: opening, sharing by name, pacing against a clock in
 * milliseconds, restarting, and stopping on damaged data. A test mounts its files, opens them
 * through the fixture, which turns a handle into an entry of the global cinTable, and then drives
 * that entry with R_AdvanceVideo and R_RestartVideo. Both the entry and the log are examined, so
 * the log must be emptied before a step whose lines are compared in full. The table and the
 * settings outlive a test, which is why the fixture resets them.
 */
#include <gtest/gtest.h>

#include "common/format.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/image/video.h"
#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"
#include "support/images/image_files.h"
#include "support/images/roq_files.h"

namespace {

using namespace Testing;

/// A 16x16 video of one grey frame.
Bytes OneFrame(int rate = 30) {
    // One 2x2 codebook cell takes six bytes: four of brightness and two of colour. The argument
    // 0x0100 below announces just that one cell.
    Bytes codebook(6, std::byte{100});
    // The size chunk holds the width and then the height as little-endian 16-bit numbers, so {16,
    // 0, 16, 0} is 16 by 16.
    return Join({RoQFileHeader(rate), RoQChunk(0x1001, 0, MakeBytes({16, 0, 16, 0})),
                 RoQChunk(0x1002, 0x0100, codebook), RoQChunk(0x1011, 0, MakeBytes({0, 0, 0, 0}))});
}

/// The video service over a pak of these files, with every line of its log.
struct Videos : testing::Test {
    // Some of the lines compared below, such as the one for a restart, are logged at the debug
    // level.
    Videos() { Cvar::SetValue("logs.level.renderer.video", "debug"); }
    ~Videos() override {
        // This runs before the members are destroyed, so the file system and the log still exist.
        // Without it old entries would stay in the table, and the next test could not count on
        // handle 0 for its first video.
        R_ShutdownVideos();
        Cvar::SetValue("logs.level.renderer.video", "warning");
        Cvar::SetValue("r_video_enabled", "1");
    }

    roqVideo_t& Open(std::string_view name) {
        int handle = R_RegisterVideo(name);
        // A missing or unreadable file still gets an entry, so that its state can be examined. The
        // check is not fatal, so a bad handle is reported with its name before the lookup below.
        EXPECT_GE(handle, 0) << name;
        return *cinTable.at(handle);
    }

    TestFileSystem files;
    LogCapture log;
};

TEST_F(Videos, OpenWithTheirWarnings) {
    files.Mount({{"video/good.roq", OneFrame()},
                 {"video/still.roq", OneFrame(0)},
                 {"video/slow.roq", OneFrame(25)},
                 {"video/text.roq", "not a video"}});
    const struct {
        const char* name;
        roqState_t state;
        std::string warning;
    } cases[] = {
        {"video/good.roq", ROQ_PLAYING, ""},
        {"video/still.roq", ROQ_PLAYING, ""},
        {"video/slow.roq", ROQ_PLAYING, "video/slow.roq: FPS must be 30"},
        {"video/text.roq", ROQ_STOPPED, "couldn't load video video/text.roq: file format appears not to be ROQ"},
        {"video/none.roq", ROQ_STOPPED, "couldn't open video video/none.roq: "},
    };
    for (const auto& row : cases) {
        const roqVideo_t& video = Open(row.name);
        EXPECT_EQ(video.state, row.state) << row.name;
        // Take also empties the log, so a row sees only its own lines.
        std::string text = log.Take();
        if (row.state == ROQ_PLAYING) {
            // The count stays at -1 until a frame is decoded; the first advance makes it 1.
            EXPECT_EQ(video.frameCount, -1) << row.name;
            EXPECT_NE(text.find(Str::Format("successfully opened video %s", row.name)), text.npos) << text;
        } else {
            EXPECT_TRUE(video.fileData.empty()) << row.name;
            EXPECT_NE(text.find(Str::Format("stopping video %s due to error", row.name)), text.npos) << text;
        }
        // For rows without a warning this is the check that counts, as the search for an empty
        // string below succeeds in any text.
        EXPECT_EQ(text.find("Warn: ") != text.npos, !row.warning.empty()) << text;
        EXPECT_NE(text.find(row.warning), text.npos) << text;
    }
}

TEST_F(Videos, AreSharedByNameAndLimited) {
    files.Mount({{"video/good.roq", OneFrame()}});
    EXPECT_EQ(R_RegisterVideo("video/good.roq"), 0);
    EXPECT_EQ(R_RegisterVideo("VIDEO/Good.RoQ"), 0);
    log.Clear();
    // Switched off, the service reads no file, so that one which is missing gives no warning.
    Cvar::SetValue("r_video_enabled", "0");
    // Handle 0 is taken, so 31 more names fill the table of 32. They get entries although nothing
    // is loaded for them.
    for (int i = 1; i < 32; i++)
        EXPECT_EQ(R_RegisterVideo(Str::Format("video/v%d.roq", i)), i);
    EXPECT_EQ(std::tuple(cinTable[31]->state, cinTable[31]->fileData.size()), std::tuple(ROQ_STOPPED, 0u));
    EXPECT_EQ(log.Take(), "");
    EXPECT_EQ(R_RegisterVideo("video/v32.roq"), -1);
    EXPECT_EQ(log.Take(), "^3Warn: exceeded limit of 32 videos in level");
}

TEST_F(Videos, KeepPaceAndLoop) {
    constexpr int FRAMES = 45;
    const Bytes file = EncodeRoQ("testsrc2=s=32x32", FRAMES);
    const Bytes theirs = DecodeRoQ(file);
    const size_t frameBytes = 32 * 32 * 4;
    // The reference decoder may round colours differently, so a byte may be off by up to 3. Its
    // frames lie end to end at 4096 bytes each, so frame 2 starts at byte 8192.
    auto isFrame = [&](const roqVideo_t& video, int frame) {
        return std::equal(video.currentFrame.begin(), video.currentFrame.end(), theirs.begin() + frame * frameBytes,
                          [](uint8_t a, std::byte b) { return std::abs(a - int(b)) <= 3; });
    };
    files.Mount({{"video/clip.roq", file}});
    roqVideo_t& video = Open("video/clip.roq");

    // The count is time * 30 / 1000 rounded down, but at least 1: 10 ms gives 1, 510 ms gives 15
    // and 1499 ms gives 44. The picture on show has the index count - 1.
    for (auto [time, frames] : {std::pair{0, 1}, {10, 1}, {510, 15}, {1010, 30}, {1499, 44}}) {
        EXPECT_TRUE(R_AdvanceVideo(video, time));
        EXPECT_EQ(video.frameCount, frames) << time;
        EXPECT_TRUE(isFrame(video, frames - 1)) << time;
    }
    // 1600 ms would be frame 48 of 45, so the video ends and keeps its last picture.
    EXPECT_TRUE(R_AdvanceVideo(video, 1600));
    EXPECT_EQ(std::tuple(video.state, video.frameCount), std::tuple(ROQ_ENDED, FRAMES));
    EXPECT_TRUE(isFrame(video, FRAMES - 1));

    log.Clear();
    R_RestartVideo(video, 1600);
    EXPECT_EQ(log.Take(), "^5Debug: restarting video video/clip.roq");
    EXPECT_EQ(std::tuple(video.state, video.frameCount, video.newFrame), std::tuple(ROQ_PLAYING, -1, false));
    EXPECT_TRUE(R_AdvanceVideo(video, 1600));
    EXPECT_EQ(video.frameCount, 1);
    EXPECT_TRUE(isFrame(video, 0));

    // Unseen for two seconds, the video goes on where it was instead of racing through 60 frames.
    EXPECT_TRUE(R_AdvanceVideo(video, 3600));
    // The count rises by just one, to 2, and the start is moved to match it: two frames last 2 *
    // 1000 / 30 = 66 ms in whole numbers.
    EXPECT_EQ(std::tuple(video.frameCount, video.startTime), std::tuple(2, 3600 - 66));
    EXPECT_EQ(log.Take(), "^5Debug: unpaused video video/clip.roq");
    // This is 100 ms after the moved start, and 100 * 30 / 1000 is exactly 3. One millisecond less
    // would still give 2.
    EXPECT_TRUE(R_AdvanceVideo(video, 3600 + 34));
    EXPECT_EQ(video.frameCount, 3);
}

TEST_F(Videos, SkipSoundWithANotice) {
    Bytes file = OneFrame();
    const Bytes sound = RoQChunk(0x1021, 0, MakeBytes({0, 0, 0, 0}));
    // The file header is 8 bytes long, so the sound becomes the first chunk after it.
    file.insert(file.begin() + 8, sound.begin(), sound.end());
    files.Mount({{"video/sound.roq", file}});
    for (auto [level, shown] : {std::pair{"notice", true}, {"warning", false}}) {
        roqVideo_t& video = Open("video/sound.roq");
        // Both passes get the same entry, which the first one leaves at its end, so it has to be
        // rewound. In the first pass this logs a debug line, which the clear below removes.
        R_RestartVideo(video, 0);
        Cvar::SetValue("logs.level.renderer.video", level);
        log.Clear();
        EXPECT_TRUE(R_AdvanceVideo(video, 0));
        EXPECT_EQ(std::tuple(video.state, video.frameCount), std::tuple(ROQ_ENDED, 1));
        EXPECT_EQ(log.Take(), shown ? "sound not allowed in in-game video" : "") << level;
    }
}

TEST_F(Videos, StopWithAWarningWhenDamaged) {
    Bytes cut = EncodeRoQ("testsrc2=s=32x32", 3);
    // The file now stops 5 bytes before the end of its last chunk.
    cut.resize(cut.size() - 5);
    const Bytes bare = Join({RoQFileHeader(), RoQChunk(0x1001, 0, MakeBytes({16, 0, 16, 0}))});
    // A width of 24 cannot be divided into the 16x16 blocks of the format.
    const Bytes wide = Join({RoQFileHeader(), RoQChunk(0x1001, 0, MakeBytes({24, 0, 16, 0}))});
    // Frames, then chunk kinds that are refused rather than played.
    const Bytes hang = Join({EncodeRoQ("testsrc2=s=32x32", 1), RoQChunk(0x1013, 0, MakeBytes({0}))});
    const Bytes packet = Join({EncodeRoQ("testsrc2=s=32x32", 1), RoQChunk(0x1030, 0, MakeBytes({0}))});
    files.Mount({{"video/cut.roq", cut},
                 {"video/bare.roq", bare},
                 {"video/wide.roq", wide},
                 {"video/hang.roq", hang},
                 {"video/packet.roq", packet}});
    const struct {
        const char* name;
        const char* warning;
        std::string before; ///< The line ahead of the warning.
    } cases[] = {
        {"video/cut.roq", "error during ROQ video playback of %s: file truncated", ""},
        {"video/bare.roq", "video %s has no frames", "video/bare.roq dimensions: height 16 width 16"},
        // The size that was refused is still told.
        {"video/wide.roq", "error during ROQ video playback of %s: invalid dimensions",
         "video/wide.roq dimensions: height 16 width 24"},
        {"video/hang.roq", "error during ROQ video playback of %s: ROQ_QUAD_HANG not implemented", ""},
        {"video/packet.roq", "error during ROQ video playback of %s: ROQ_PACKET not implemented", ""},
    };
    for (const auto& [name, warning, before] : cases) {
        roqVideo_t& video = Open(name);
        log.Clear();
        // At 100 ms the third frame is due, so the one-frame files are read on into the refused
        // chunk, and the cut file up to its missing end.
        EXPECT_FALSE(R_AdvanceVideo(video, 100)) << name;
        EXPECT_EQ(video.state, ROQ_STOPPED) << name;
        // It keeps its name, so that asking for it again finds it rather than taking another slot.
        EXPECT_EQ(video.name, name);
        // It never plays again, so it holds neither its file nor its frames.
        EXPECT_EQ(std::tuple(video.fileData.capacity(), video.currentFrame.capacity(), video.nextFrame.capacity()),
                  std::tuple(0u, 0u, 0u))
            << name;
        const std::vector<std::string> lines = log.Lines();
        // The lines are indexed from the end, as far back as the third last, so a shorter log has
        // to end the test here.
        ASSERT_GE(lines.size(), 3u);
        if (!before.empty()) {
            EXPECT_EQ(lines.end()[-3], before);
        }
        EXPECT_EQ(lines.end()[-2], "^3Warn: " + Str::Format(warning, name));
        EXPECT_EQ(lines.back(), Str::Format("stopping video %s due to error", name));
    }
}

} // namespace

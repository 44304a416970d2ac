/*
 * Checks the lookup of video mode numbers, the text that lists the available modes, and the
 * fallback steps when a driver refuses a swap interval. All three are called directly with made-up
 * sizes or a made-up driver.
 */
#include "engine/sys/window/video_modes.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "engine/sys/window/swap_interval.h"
#include "support/core/log_capture.h"

namespace {

TEST(VideoModes, UnknownModesAndEmptySizesAreRefused) {
    // 19 is the last mode of the table, so 20 below is the first one past it. A desktop of unknown
    // size falls back to 640x480, but a custom size with a zero in it is refused.
    EXPECT_EQ(GLimp_ModeSize(19, {}, {}), (VideoSize{2560, 1600}));
    EXPECT_EQ(GLimp_ModeSize(R_MODE_DESKTOP, {}, {}), (VideoSize{640, 480}));
    for (int mode : {20, -3, R_MODE_CUSTOM})
        EXPECT_FALSE(GLimp_ModeSize(mode, {800, 0}, {800, 600})) << mode;
}

TEST(VideoModes, AreListedByAspectThenSize) {
    const VideoSize modes[] = {{1280, 1024}, {1920, 1080}, {1280, 720}};
    // The two 16:9 modes come first, the smaller one leading; 1280x1024 has an aspect of 1.25 and
    // goes last.
    EXPECT_EQ(GLimp_FormatModes(modes, 16.0f / 9), "1280x720 1920x1080 1280x1024 ");
}

TEST(VideoModes, ListIsBoundedInCountAndLength) {
    Testing::LogCapture log;
    EXPECT_EQ(Str::Split(GLimp_FormatModes(std::vector<VideoSize>(500, {4, 3}), 1), ' ').size(), 128u);
    EXPECT_EQ(log.Take(), "");

    // Neighbours have aspects that count as equal and the ends do not, which breaks a sort that needs an order.
    std::vector<VideoSize> modes;
    for (int i = 0; i < 128; i++)
        modes.push_back({3000 - i, 2000});
    // Each entry, such as "2999x2000 ", takes 10 characters, so 102 of them make 1020. The 26
    // modes left over are warned about one by one, whereas the limit of 128 modes above applies
    // silently.
    EXPECT_EQ(GLimp_FormatModes(modes, 1.5f).size(), 1020u);
    EXPECT_EQ(log.Count("Warn"), 128 - 102);
}

TEST(SwapInterval, AsksForLessUntilTheDriverAgrees) {
    // The callback captures nothing, so what it reads and writes has to be static, and asked must
    // be cleared for each case.
    static std::vector<int> asked;
    static int accepted;
    const struct {
        int wanted, accepted;
        std::vector<int> asked;
        const char* lastWarning;
    } cases[] = {
        {-2, 2, {-2, 2}, "Adaptive sync is unsupported"},
        {3, 1, {3, 1}, "Sync interval 3 is unsupported"},
        {-1, 0, {-1, 1, 0}, "Sync is unsupported, disabling sync"},
        {-2, 9, {-2, 2, 1, 0}, "Can't disable sync"},
    };
    for (const auto& c : cases) {
        Testing::LogCapture log;
        asked.clear();
        accepted = c.accepted;
        GLimp_NegotiateSwapInterval(c.wanted, [](int interval) {
            asked.push_back(interval);
            return interval == accepted ? 0 : -1;
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_NE(log.Lines().back().find(c.lastWarning), std::string::npos) << log.Text();
    }
}

} // namespace

/*
 * Checks the arithmetic of frame pacing on plain numbers, without a clock: the least frame time,
 * the sleep towards it, the game time of a frame and the smoothed rate.
 */
#include "engine/app/frame_timing.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FrameTiming, TheRateGivesTheLeastFrameTime) {
    // The time is 1000 over the rate, cut to whole milliseconds: 1000 / 7 gives 142. A rate of
    // 1000 gives no less than 3.
    for (auto [rate, time] : {std::pair{125, 8}, {7, 142}, {1000, 3}, {0, 3}, {-1, 1}})
        EXPECT_EQ(MinFrameTime({rate, 10, 1}, false, false), time) << rate;
    EXPECT_EQ(MinFrameTime({125, 10, 1}, true, true), 1000);
    // A zero falls back to the rate before it: 1000 / 10 is 100, and with both zero 1000 / 125 is
    // 8.
    EXPECT_EQ(MinFrameTime({125, 10, 0}, true, true), 100);
    EXPECT_EQ(MinFrameTime({125, 0, 0}, true, true), 8);
}

TEST(FrameTiming, SleepsStopShortOfTheTarget) {
    for (auto [minimum, elapsed, sleep] : {std::tuple{8, 0, 7}, {8, 7, 0}, {3, 0, 1}, {1, 0, 0}, {1000, 0, 50}})
        EXPECT_EQ(PacingSleep(minimum, elapsed), sleep) << minimum << ' ' << elapsed;
}

TEST(FrameTiming, GameTimeIsScaledAndBounded) {
    const struct {
        int elapsed, fixed;
        float scale;
        bool serving;
        int time;
    } cases[] = {
        {9, 0, 0.5, false, 4},     {1, 0, 0.5, false, 1},      {0, 0, 0, false, 0},      {9, 0, 0, false, 9},
        {9, 16, 2, false, 16},     {9, -5, 1, false, 1},       {900, 0, 1, true, 200},   {900, 0, 1, false, 900},
        {7000, 0, 1, false, 5000}, {9, 0, 1e30f, false, 5000}, {9, 0, -1e30f, false, 1}, {9, 0, NAN, false, 1},
    };
    for (const auto& [elapsed, fixed, scale, serving, time] : cases)
        EXPECT_EQ(GameFrameTime(elapsed, fixed, scale, serving), time) << elapsed << ' ' << fixed << ' ' << scale;
}

TEST(FrameTiming, TheSmoothedRateGetsHalfWayInASecond) {
    float fps = 0;
    for (int frame = 0; frame < 100; frame++)
        fps = SmoothFps(fps, 10);
    // A hundred frames of 10 ms make one second at 100 fps, so the value has gone from 0 half way
    // to 100.
    EXPECT_NEAR(fps, 50, 0.01);
    // A frame of no time must not divide by zero. It adds the limit of the same weighting, ln 2:
    // 50 + 0.69.
    EXPECT_NEAR(SmoothFps(fps, 0), 50.69, 0.01);
}

/*
 * Draws the same view of the yard three times, each in a renderer of its own, and compares the
 * pictures at a grid of points. One has default settings, one a gamma of 2 and one no grading
 * weight; the first gives the values from which the second's are computed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/renderer/renderer_host.h"

namespace {

using Testing::Picture;
using Testing::RendererHost;

Picture DrawCourt(const RendererHost::Settings& settings, Vec4 gradingWeights) {
    RendererHost host({.settings = settings});
    host.files.MountBuilt("map-yard");
    host.Restart();
    host.re.LoadWorldMap("maps/yard.bsp");
    return host.DrawFrame([&] { host.re.RenderScene(Testing::CourtView(gradingWeights)); });
}

// The last pass raises each channel to 1 / r_gamma, and mixes the grading tables by the scene's weights.
TEST(CameraPass, AppliesGammaAndTheGradingWeights) {
    const Picture plain = DrawCourt({}, {1, 0, 0, 0});
    const Picture brighter = DrawCourt({{"r_gamma", "2"}}, {1, 0, 0, 0});
    const Picture black = DrawCourt({}, {0, 0, 0, 0});
    int compared = 0;
    for (int y = 8; y < plain.height; y += 29) {
        for (int x = 8; x < plain.width; x += 31) {
            const Testing::Rgb before = plain.At(x, y);
            // A gamma of 2 is a square root: 64 becomes 128.
            const auto expected = [](int channel) {
                return static_cast<int>(std::lround(255 * std::sqrt(channel / 255.0)));
            };
            EXPECT_TRUE(
                IsNear(brighter.At(x, y), {expected(before.red), expected(before.green), expected(before.blue)}, 6))
                << "at " << x << ", " << y;
            EXPECT_TRUE(IsNear(black.At(x, y), {0, 0, 0}));
            // Black stays black under any gamma, so more than 20 samples must be bright enough to
            // tell.
            compared += before.red + before.green + before.blue > 60;
        }
    }
    EXPECT_GT(compared, 20);
}

} // namespace

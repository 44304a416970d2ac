/*
 * Checks how an OpenGL configuration is chosen, without a window or a driver. Validation gets a
 * callback that stands for the driver and answers each trial, and the tests compare the
 * configurations found and the number of trials. The second half starts from a configuration that
 * is known to work, applies a user's wishes to it and compares the result and the warning as text.
 */
#include "engine/sys/window/context_choice.h"

#include <gtest/gtest.h>

#include "support/core/log_capture.h"

namespace {

std::string Describe(const std::optional<glConfiguration>& configuration) {
    return configuration ? ToString(*configuration) : "none";
}

TEST(ContextChoice, ValidationPrefersTheFirstStopVersion) {
    const struct {
        int driverVersion, driverBits;
        bool searchHighest, coreSupported;
        const char *best, *highest;
        // The counts pin the search order. Without the highest search a colour depth takes 9
        // trials: 3.2 core, 2.1, 2.0 and 1.5 down to 1.0. A driver limited to 16 bits therefore
        // succeeds at the tenth. With it, all 19 versions from 4.6 to 1.0 are tried, at two depths
        // 38. A 4.4 driver needs 4: 4.6, 4.5, 4.4, then straight to 3.2.
        int trials;
    } cases[] = {
        {46, 24, false, true, "24-bit OpenGL 3.2 core", "none", 1},
        {44, 24, true, true, "24-bit OpenGL 3.2 core", "24-bit OpenGL 4.4 core", 4},
        {30, 24, true, true, "24-bit OpenGL 2.1 compatibility", "24-bit OpenGL 3.0 compatibility", 12},
        {46, 24, false, false, "24-bit OpenGL 2.1 compatibility", "none", 1},
        {46, 16, false, true, "16-bit OpenGL 3.2 core", "none", 10},
        {14, 24, false, true, "24-bit OpenGL 1.4 compatibility", "none", 5},
        {0, 24, true, true, "none", "none", 38},
    };
    for (const auto& c : cases) {
        int trials = 0;
        const auto result = ValidateContexts(c.searchHighest, c.coreSupported, [&](const glConfiguration& asked) {
            trials++;
            // Versions compare as two-digit numbers: 3.2 is 32, which a driver of 44 accepts and
            // one of 30 refuses. The profile plays no part.
            const bool works =
                asked.majorVersion * 10 + asked.minorVersion <= c.driverVersion && asked.colorBits <= c.driverBits;
            return works ? ContextTrial::CREATED : ContextTrial::REFUSED;
        });
        EXPECT_EQ(Describe(result.best), c.best);
        EXPECT_EQ(Describe(result.highest), c.highest);
        EXPECT_EQ(trials, c.trials) << c.best;
        EXPECT_FALSE(result.noWindow);
    }

    EXPECT_TRUE(ValidateContexts(false, true, [](auto&) { return ContextTrial::NO_WINDOW; }).noWindow);
}

// A major version of -3 makes its minor count for nothing, and an unknown profile or depth is
// ignored too. Without a profile wish, 3.1 becomes compatibility and 3.3 core, as core starts at
// 3.2. A "core" wish has no effect when core is unsupported.
TEST(ContextChoice, WishesApplyAsFarAsTheyMakeSense) {
    constexpr glConfiguration MODERN{3, 2, glProfile_t::CORE, 24};
    constexpr glConfiguration OLD{2, 1, glProfile_t::COMPATIBILITY, 24};
    const struct {
        glConfiguration best;
        ContextWishes wishes;
        const char* chosen;
        const char* warning = "";
        bool coreSupported = true;
    } cases[] = {
        {MODERN, {-3, 5, "other", -1}, "24-bit OpenGL 3.2 core"},
        {MODERN, {4, 6, "", 16}, "16-bit OpenGL 4.6 core"},
        {MODERN, {0, 0, "COMPAT"}, "24-bit OpenGL 3.2 compatibility"},
        {MODERN, {3, 1}, "24-bit OpenGL 3.1 compatibility"},
        {MODERN, {3, 3}, "24-bit OpenGL 3.3 core"},
        {MODERN, {2, -1}, "24-bit OpenGL 2.1 compatibility", "^3Warn: OpenGL 2.0 is not supported, trying 2.1 instead"},
        {MODERN, {1, 5}, "24-bit OpenGL 3.2 core", "^3Warn: OpenGL 1.5 is not supported, trying 3.2 instead"},
        {OLD, {2, 1, "core"}, "24-bit OpenGL 2.1 core"},
        {OLD, {0, 0, "core"}, "24-bit OpenGL 2.1 compatibility", "", false},
    };
    Testing::LogCapture log;
    for (const auto& c : cases) {
        EXPECT_EQ(ToString(ChooseCustomConfiguration(c.best, c.wishes, c.coreSupported)), c.chosen);
        // Take also empties the capture, so a case without a warning is not failed by the one
        // before it.
        EXPECT_EQ(log.Take(), c.warning);
    }
}

} // namespace

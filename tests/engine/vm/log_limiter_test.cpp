/*
 * Feeds a limiter lines at made-up times and checks how many it lets through, how it shortens a
 * long one and what it warns of in the captured log. The time goes in with Admit and Flush, so
 * seconds pass without waiting. In the first test Flush brings the report, in the second the end
 * of the limiter does.
 */
#include <gmock/gmock.h>

#include "common/format.h"
#include "engine/vm/log_limiter.h"
#include "support/core/log_capture.h"

using VM::LogLimiter;

namespace {

const LogLimiter::Clock::time_point START{};

/// How many of `count` lines of `size` bytes pass at `at`.
int Admitted(LogLimiter& limiter, int count, size_t size, LogLimiter::Clock::time_point at = START) {
    int admitted = 0;
    for (int i = 0; i < count; i++) {
        // A fresh line each time, because Admit may shorten the one it is given.
        std::string line(size, 'x');
        admitted += limiter.Admit(line, at);
    }
    return admitted;
}

} // namespace

TEST(LogLimiter, LetsThroughLinesAndBytesUpToTheLimitOfEachSecondAndReportsEachBurstOnce) {
    using std::chrono::milliseconds;
    const struct {
        int count;
        size_t size;
        int admitted;
    } cases[] = {
        {600, 10, LogLimiter::LINES_PER_SECOND},
        {10, LogLimiter::MAX_LINE_BYTES, LogLimiter::BYTES_PER_SECOND / LogLimiter::MAX_LINE_BYTES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Testing::LogCapture log;
        LogLimiter limiter("Test VM");
        EXPECT_EQ(Admitted(limiter, c.count, c.size), c.admitted);
        EXPECT_EQ(Admitted(limiter, 1, c.size, START + milliseconds(999)), 0);
        // The next second lets lines through again, but the burst goes on into it.
        EXPECT_EQ(Admitted(limiter, 1, c.size, START + milliseconds(1000)), 1);
        // This second began at 1000 and has already let one line through, hence one fewer.
        EXPECT_EQ(Admitted(limiter, c.count, c.size, START + milliseconds(1500)), c.admitted - 1);
        // 999 ms after the last line held back, one too few to end the burst.
        limiter.Flush(START + milliseconds(2499));
        EXPECT_EQ(log.Text(), "");
        // A second without anything held back ends it, with one line for all that it left out.
        limiter.Flush(START + milliseconds(2500));
        limiter.Flush(START + milliseconds(5000));
        EXPECT_EQ(Admitted(limiter, 1, c.size, START + milliseconds(5000)), 1);
        EXPECT_EQ(log.Count("Warn: Test VM logged too much: "), 1) << log.Text();
        // With 600 lines and 500 admitted, 100 are held back at first, 1 at 999 ms and 101 at 1500
        // ms: 202 in all.
        const int heldBack = 2 * c.count + 2 - 2 * c.admitted;
        EXPECT_EQ(log.Count(Str::Format(": %d lines and %d bytes were left out", heldBack, heldBack * c.size)), 1)
            << log.Text();
    }
}

TEST(LogLimiter, CutsALongLineBetweenCharactersAndReportsWhenItGoes) {
    Testing::LogCapture log;
    size_t dropped = 0;
    {
        // Lives in its own scope, since nothing flushes it: its destructor writes the report that
        // is read below.
        LogLimiter limiter("Test VM");
        std::string line;
        while (line.size() < 2 * LogLimiter::MAX_LINE_BYTES)
            line += "\xE2\x82\xAC";
        const size_t size = line.size();
        EXPECT_TRUE(limiter.Admit(line, START));
        // The largest whole number of three-byte characters.
        EXPECT_EQ(line.size(), LogLimiter::MAX_LINE_BYTES / 3 * 3);
        EXPECT_EQ(log.Text(), "");
        dropped = size - line.size();
    }
    EXPECT_THAT(log.Text(), testing::HasSubstr(Str::Format(": 0 lines and %d bytes were left out", dropped)));
}

/*
 * Checks how log lines are filtered by level, thinned out when they repeat, and delivered to
 * targets. A logger compares a message's level with its cvar before it formats anything, then the
 * suppressor judges the format, and Dispatch passes the line to the slots in its mask. Tests read
 * the result from a LogCapture or from a FileTarget put into the file slot. Levels and suppression
 * settings are cvars shared by the whole process.
 */
#include "engine/core/log.h"

#include <gmock/gmock.h>
#include <malloc.h>

#include <thread>

#include "common/command_args.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log_target.h"
#include "engine/core/spam_suppressor.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"

namespace {

using namespace Testing;
using testing::ElementsAre;

/// Sits in the file slot for as long as it lives.
struct FileTarget : Log::Target {
    FileTarget() : previous(Log::SetTarget(Log::Slot::FILE, this)) {
        // Lines that an earlier target refused may still wait for this slot. This dispatch brings
        // them in, and the clear drops them together with the empty line itself.
        Log::Dispatch({}, Log::TO_FILE);
        lines.clear();
    }
    ~FileTarget() override { Log::SetTarget(Log::Slot::FILE, previous); }

    // Returning false refuses the whole batch, which then waits for a later dispatch.
    bool Process(const std::vector<Log::Event>& events) override {
        if (!ready)
            return false;
        for (const Log::Event& event : events) {
            // Logs from inside a delivery. The nested line arrives at once, before the current one
            // is stored, so "failed" precedes "fail".
            if (event.text == "fail")
                Log::Dispatch({"failed"}, Log::TO_FILE);
            lines.push_back(event.text);
        }
        return true;
    }

    std::vector<std::string> lines;
    bool ready = true;
    // Declared last, because its initializer registers this object and the members that Process
    // uses must exist by then.
    Log::Target* previous;
};

TEST(Logger, FiltersByItsLevelCvar) {
    const Log::Logger logger("test.levels", "[T]", Log::Level::NOTICE);
    const std::vector<std::string> all = {"^3Warn: [T] 100%s", "[T] n1", "[T] v2", "^5Debug: [T] d3"};
    // Each number is how many lines of the list above get through, counted from the most severe.
    // "Debug" with a capital shows 2, as the logger's own default of NOTICE does.
    const std::pair<const char*, int> cases[] = {{"Debug", 2}, {"warn", 1},    {"all", 4},     {"info", 2},
                                                 {"debug", 4}, {"warning", 1}, {"verbose", 3}, {"notice", 2}};
    for (const auto& [level, shown] : cases) {
        Cvar::SetValue("logs.level.test.levels", level);
        const LogCapture log;
        logger.Warn("100%s");
        logger.Notice("n%d", 1);
        logger.Verbose("v%d", 2);
        logger.Debug("d%d", 3);
        EXPECT_EQ(log.Lines(), std::vector(all.begin(), all.begin() + shown)) << level;
    }
}

TEST(Logger, DoesNotFormatWhatItFilters) {
    // Counts how often it is turned into text, which happens when a message is formatted.
    struct Spy {
        operator std::string_view() const {
            ++*reads;
            return "";
        }
        int* reads;
    };
    int reads = 0;
    Log::Verbose("%s", Spy{&reads});
    EXPECT_EQ(reads, 0);
    Log::Notice("%s", Spy{&reads});
    EXPECT_EQ(reads, 1);

    // The sanitizers keep their own heap, which this does not see.
    const size_t heapInUse = mallinfo2().uordblks;
    for (int i = 0; i < 1000; i++)
        Log::Debug("%s %d %f", std::string_view("text"), i, 0.5);
    EXPECT_EQ(mallinfo2().uordblks, heapInUse);
}

TEST(Logger, SuppressesARepeatedFormatUnlessExempt) {
    const CvarGuard cvars;
    const Log::Logger logger("test.spam", "", Log::Level::DEBUG);
    const LogCapture log;
    Cvar::SetValue("logs.suppression.enabled", "on");
    // Far longer than the loop runs, so all messages fall into one window.
    Cvar::SetValue("logs.suppression.interval", "1000000");
    for (int i = 1; i <= 20; i++) {
        logger.Notice("spam %d", i);
        logger.Debug("trace %d", i);
        logger.WithoutSuppression().Notice("row %d", i);
        // Text that is its own format, as a peer's is, counts by its text.
        logger.Notice("%s", Str::Format("peer %d", i));
        logger.Notice("%s", "again");
    }
    EXPECT_EQ(log.Count("peer"), 20);
    // Ten is the default count of the suppression, which this test leaves alone. The tenth line
    // carries the notice and the other ten are dropped.
    EXPECT_EQ(log.Count("again"), 10);
    EXPECT_EQ(log.Count("spam"), 10);
    EXPECT_TRUE(log.Contains("spam 10 [further messages like this will be suppressed]"));
    // Neither debug lines nor those of the exempt logger are thinned out: 20 + 20 = 40.
    EXPECT_EQ(log.Count("trace") + log.Count("row"), 40);
}

TEST(Logger, ReportsAnArgumentCutAtANewline) {
    const LogCapture log;
    Cmd::Escape("a\nb\nc");
    // Two newlines still give one warning.
    EXPECT_EQ(log.Text(), "^3Warn: Truncating command with newline");
}

TEST(LogSpamSuppressor, CountsWithinAWindowAndForgetsOnlyByEviction) {
    using enum Log::LogSpamSuppressor::Verdict;
    const struct {
        const char* format;
        int time;
        Log::LogSpamSuppressor::Verdict verdict;
    } steps[] = {
        {"a", 0, SHOW},    {"a", 99, SHOW},       {"a", 100, SHOW}, // The third opens a new window
        {"a", 150, SHOW},  {"a", 199, SHOW_LAST}, {"a", 9000, HIDE}, {"b", 9001, SHOW},
        {"a", 9002, HIDE}, {"c", 9003, SHOW},     {"d", 9004, SHOW}, {"a", 9005, SHOW},
    };
    Log::LogSpamSuppressor suppressor;
    // With three messages per 100, the one at 100 is outside the window begun at 0 and starts
    // another, in which 199 is the third and last. From then on "a" stays hidden however much time
    // passes, until "c" and "d" take both places in the buffer and it shows afresh at 9005.
    for (const auto& [format, time, verdict] : steps)
        EXPECT_EQ(suppressor.Judge(format, time, {.interval = 100, .count = 3, .bufferSize = 2}), verdict) << time;
}

TEST(LogTarget, GetsTheLinesThatItRefusedUpToALimit) {
    // Up to 512 refused lines are kept and arrive ahead of the next one, 512 + 1 = 513. One more
    // and the whole backlog is lost, leaving just "last".
    for (const auto& [waiting, delivered] : {std::pair{512, 513u}, {513, 1u}}) {
        FileTarget file;
        file.ready = false;
        for (int i = 0; i < waiting; i++)
            Log::Dispatch({std::to_string(i)});
        file.ready = true;
        Log::Dispatch({"last"});
        ASSERT_EQ(file.lines.size(), delivered);
        EXPECT_EQ(file.lines.front(), delivered > 1 ? "0" : "last");
    }
}

TEST(LogTarget, FollowsTheMaskAndMayLogItself) {
    const LogCapture terminal;
    FileTarget file;
    // This mask has no target's bit set, so the line must turn up nowhere.
    Log::Dispatch({"nowhere"}, ~Log::TO_ALL);
    Log::Dispatch({"terminal"}, Log::TO_TERMINAL);
    Log::Dispatch({"fail"}, Log::TO_CONSOLE | Log::TO_FILE);
    EXPECT_THAT(terminal.Lines(), ElementsAre("terminal"));
    EXPECT_THAT(file.lines, ElementsAre("failed", "fail"));
}

TEST(Logger, ThreadsLogWhileCvarsAreCreatedAndSet) {
    const CvarGuard cvars;
    constexpr int COUNT = 500;
    const Log::Logger logger("test.threads");
    const LogCapture log;
    Cvar::SetValue("logs.suppression.enabled", "on");
    // Too high for 1000 lines to reach, so a missing line means a lost one and not a suppressed
    // one.
    Cvar::SetValue("logs.suppression.count", "1000000");
    {
        const auto chatter = [&logger] {
            for (int i = 0; i < COUNT; i++)
                logger.Warn("line %d", i);
        };
        // Both threads are joined at the end of this block, before the lines are counted.
        const std::jthread first(chatter), second(chatter);
        for (int i = 0; i < COUNT; i++) {
            Cvar::SetValue(Str::Format("created%d", i), "1");
            // Warnings pass at either level, so switching between them must not cost a line.
            Cvar::SetValue("logs.level.test.threads", i % 2 ? "debug" : "warning");
            Cvar::SetValue("logs.suppression.bufferSize", std::to_string(1 + i % 50));
        }
    }
    EXPECT_EQ(log.Count("line "), 2 * COUNT);
}

} // namespace

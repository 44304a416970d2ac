/*
 * Checks how the process ends: by a run of drops, a fatal error or a plain exit. What would end
 * the process runs in the child of a death test, which is judged by its exit status and its
 * stderr. The shutdown hook is set in those children alone, so the parent stays without one and
 * its drops are not fatal.
 */
#include "engine/core/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "engine/core/clock.h"
#include "engine/core/cvar_registry.h"
#include "support/drop.h"

namespace {

using Testing::DropMessage;
using testing::ExitedWithCode;

// Writes to stderr because that is where a death test looks for its pattern.
void ReportShutdown(bool error, std::string_view message) {
    std::fputs(Str::Format("shutdown %d: %s\n", int{error}, message).c_str(), stderr);
}

/// Drops four times, pauses, and then drops until that is fatal.
void DropInTwoRuns() {
    Sys::SetShutdownHook(ReportShutdown);
    for (int i = 1; i <= 4; i++)
        DropMessage([] { Sys::Drop("first run"); });
    Sys::SleepMilliseconds(100);
    for (int i = 1; i <= 100; i++)
        DropMessage([i] { Sys::Drop("drop %d of the second run", i); });
}

void ExitWithHandler(const char* pedantic) {
    // Replaces the exit status with 7, so the status tells whether exit handlers ran.
    std::atexit([] { std::_Exit(7); });
    Cvar::SetValue("common.pedanticShutdown", pedantic);
    Sys::OSExit(3);
}

TEST(Process, DropsAreNeverFatalWithoutAnApplication) {
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(DropMessage([] { Sys::Drop("bad %s", "map"); }), "bad map");
}

TEST(ProcessDeathTest, AFastRunOfDropsIsFatal) {
    // A stalled machine can only postpone the fatal drop.
    EXPECT_EXIT(DropInTwoRuns(), ExitedWithCode(1), "shutdown 1: drop ([5-9]|[0-9][0-9]) of the second run");
}

TEST(ProcessDeathTest, FatalErrorsEndWithTheirStatus) {
    EXPECT_EXIT(std::thread([] { Sys::Drop("from a worker"); }).join(), ExitedWithCode(1), "from a worker");
    EXPECT_EXIT(Sys::CrashHandler(SIGFPE), ExitedWithCode(1), "Crashed with signal 8: Floating point exception");
    EXPECT_EXIT(std::get_new_handler()(), ExitedWithCode(1), "Out of memory");

    const auto failTwice = [] {
        // The hook raises an error while the first is still being handled, which must end the
        // process with 255 and not start over.
        Sys::SetShutdownHook([](bool, std::string_view) { Sys::Error("second"); });
        Sys::Error("first");
    };
    EXPECT_EXIT(failTwice(), ExitedWithCode(255), "");
}

TEST(ProcessDeathTest, OnlyAPedanticShutdownRunsExitHandlers) {
    EXPECT_EXIT(ExitWithHandler("off"), ExitedWithCode(3), "");
    EXPECT_EXIT(ExitWithHandler("on"), ExitedWithCode(7), "");
}

} // namespace

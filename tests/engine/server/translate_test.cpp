/*
 * Runs print_tr lines through SV_TranslateText, which puts the arguments behind the quoted text in
 * place of its numbered markers, and checks the longest result. A last test counts the log lines
 * of a burst from SV_PrintTranslatedText.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "engine/core/cvar_registry.h"
#include "engine/server/reliable_commands.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"

TEST(TranslateText, FillsInTheMarkersThatNameAnArgument) {
    // A doubled dollar sign gives a plain one, and a marker without an argument, such as $3$ when
    // two are given, stays as written.
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"print_tr \"$1$ gave $2t$ to $3$\" Ann apples", false, "Ann gave apples to $3$"},
        {"print_tr \"$$1$ costs $1\" five", false, "$1$ costs $1"},
        {"print_tr \"$0$ and $x\" a", false, "$0$ and $x"},
        {"print_tr_p 2 \"$1$ has $2$ points\" Bob 7", true, "Bob has 7 points"},
        {"print_tr", false, ""},
    };
    for (auto [line, plural, expected] : cases)
        EXPECT_EQ(SV_TranslateText(Cmd::Args(line), plural), expected) << line;
}

TEST(TranslateText, StopsAtTheLengthOfACommand) {
    // Two copies of the 800 letters would make 1600, so the result is cut at 1023.
    const std::string line = "print_tr \"$1$$1$\" " + std::string(800, 'a');
    EXPECT_EQ(SV_TranslateText(Cmd::Args(line), false), std::string(1023, 'a'));
}

TEST(TranslateText, EveryBroadcastOfABurstIsLogged) {
    const Testing::CvarGuard cvars;
    const Testing::LogCapture log;
    Cvar::SetValue("logs.suppression.enabled", "on");
    // With so long an interval, suppression would swallow lines of the burst if broadcasts were
    // subject to it.
    Cvar::SetValue("logs.suppression.interval", "1000000");
    for (int i = 1; i <= 20; i++)
        SV_PrintTranslatedText(Str::Format("print_tr \"$1$ left\" player%d", i), true, false);
    Cvar::SetValue("logs.suppression.enabled", "off");
    EXPECT_EQ(log.Count("Broadcast: player"), 20);
    EXPECT_FALSE(log.Contains("suppressed"));
}

/*
 * Checks the text side of the console: how lines wrap and wrap again after a resize, how the view
 * scrolls, what the search, grep, dump and clear commands do, and how logged lines reach the
 * console from any thread. The fixture sizes the window in characters of 8 pixels, so the expected
 * breaks can be counted by hand. Tests often set consoleState directly to reach a state that
 * adding lines would not give. consoleState, cls and the cvars are global, and the destructor
 * restores those the fixture changed.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <thread>

#include "abi/client_state.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/console/log_target.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_command.h"
#include "engine/core/legacy_cvar.h"
#include "engine/core/log.h"
#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"

namespace {

using namespace Testing;
using testing::ElementsAre;
using testing::ElementsAreArray;

/// A console of the legacy font in a window wide enough for `width` characters, with no margin.
class Scrollback : public testing::Test {
protected:
    Scrollback() {
        Con_Init();
        Cvar::SetValue("con_margin", "0");
        // With lock 0 the scroll line follows new lines even when the view is scrolled back.
        Cvar::SetValue("con_scrollLock", "0");
        Resize(78);
    }
    ~Scrollback() override {
        consoleState = {};
        cls = {};
        Cvar::SetValue("con_margin", "10");
        Cvar::SetValue("con_scrollLock", "2");
    }

    static void Resize(int width) {
        // No margin takes anything away, so 78 characters are 624 pixels.
        cls.glconfig.windowWidth = width * 8;
        cls.glconfig.windowHeight = 480;
        Con_UpdateConsoleState();
        Con_CheckResize();
    }

    static void Add(std::initializer_list<std::string_view> lines) {
        for (std::string_view line : lines)
            Con_AddLine(line);
    }

    static const std::vector<std::string>& Lines() { return consoleState.lines; }
};

TEST_F(Scrollback, RewrapsOnlyBySplitting) {
    consoleState.lines = {std::string(200, 'a')};
    // The window is already 78 wide, so Con_CheckResize would see no change. The pretended old
    // width of 200 makes it wrap the long line into 78 + 78 + 44.
    consoleState.lineWidth = 200;
    Resize(78);
    ASSERT_THAT(Lines(), ElementsAre(std::string(78, 'a'), std::string(78, 'a'), std::string(44, 'a')));
    // A wider window joins nothing: the three pieces stay, and the view stays on the last of them.
    Resize(100);
    EXPECT_EQ(Lines().size(), 3u);
    EXPECT_EQ(consoleState.scrollLineIndex, 2);
    EXPECT_EQ(consoleState.scrollPosition, 2);
}

// Colour codes take no room here, and an escaped caret takes one place. 39 letters, the caret and
// 38 more letters make 78, which leaves a single "c". A continued line starts with the colour in
// force at the break, so the third case goes on with ^3, not ^2.
TEST_F(Scrollback, RewrapKeepsColourAndCountsEscapedCaretsOnce) {
    Resize(100);
    const struct {
        std::string line;
        std::vector<std::string> wrapped;
    } cases[] = {
        {"^1" + std::string(100, 'b'), {"^1" + std::string(78, 'b'), "^1" + std::string(22, 'b')}},
        {std::string(39, 'c') + "^^" + std::string(39, 'c'), {std::string(39, 'c') + "^^" + std::string(38, 'c'), "c"}},
        {"^2x^3" + std::string(80, 'y'), {"^2x^3" + std::string(77, 'y'), "^3yyy"}},
    };
    for (const auto& [line, wrapped] : cases) {
        consoleState.lines = {line};
        consoleState.lineWidth = 100;
        Resize(78);
        EXPECT_THAT(Lines(), ElementsAreArray(wrapped)) << line;
    }
}

TEST_F(Scrollback, NoWindowEmptiesIt) {
    Add({"one", "two"});
    cls.glconfig.windowWidth = 0;
    EXPECT_FALSE(Con_CheckResize());
    EXPECT_TRUE(Lines().empty());
    // The last usable width is kept, not replaced by 0.
    EXPECT_EQ(consoleState.lineWidth, 78);
}

// The blank at a break stays on the upper line, so "aaaa bbbb " fills all 10 places, and a word
// longer than the line is cut. Unlike in rewrapping, colour codes take up room: "red word " has 9
// visible characters, but its codes make it 13, so it breaks after "red ". A colour carries over
// such a break, but not over a line break in the text itself.
TEST_F(Scrollback, NewLinesWrapBetweenWords) {
    Resize(10);
    const struct {
        std::string_view text;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", {"short"}},
        {"aaaa bbbb cccc", {"aaaa bbbb ", "cccc"}},
        {"aaaaaaaaaaaaaaa", {"aaaaaaaaaa", "aaaaa"}},
        {"aaaaaaaaaa", {"aaaaaaaaaa"}},
        {"one\ntwo", {"one", "two"}},
        {"^1red word^7 next", {"^1red ", "^1word^7 ", "^7next"}},
        {"^1a\nb", {"^1a", "b"}},
    };
    for (const auto& [text, lines] : cases) {
        consoleState.lines.clear();
        Con_AddLine(text);
        EXPECT_THAT(Lines(), ElementsAreArray(lines)) << text;
    }
}

TEST_F(Scrollback, ScrollLineFollowsAsTheLockSays) {
    for (auto [lock, scrolledBack, follows] :
         {std::tuple{"0", true, true}, {"2", false, true}, {"2", true, false}, {"3", false, false}}) {
        consoleState.lines.clear();
        Add({"a", "b", "c"});
        consoleState.scrollLineIndex = scrolledBack ? 0 : 2;
        Cvar::SetValue("con_scrollLock", lock);
        Con_AddLine("d");
        // The fourth line has index 3. A view that doesn't follow stays where it was put, at 0 or
        // at 2.
        EXPECT_EQ(consoleState.scrollLineIndex, follows ? 3 : scrolledBack ? 0 : 2) << lock << scrolledBack;
    }
}

TEST_F(Scrollback, TakesAHundredThousandLinesAndRewrapsThem) {
    for (int i = 0; i < 100'000; i++)
        Con_AddLine(std::string(100, 'a' + i % 26));
    // At 78 characters, a line of 100 becomes 78 + 22.
    ASSERT_EQ(Lines().size(), 200'000u);
    Resize(50);
    // At 50, the piece of 78 splits into 50 + 28 and the piece of 22 stays whole, so three lines
    // come from each original one.
    ASSERT_EQ(Lines().size(), 300'000u);
    EXPECT_EQ(Lines().back(), std::string(22, 'a' + 99'999 % 26));
    EXPECT_EQ(consoleState.scrollLineIndex, 299'999);
}

// The search starts beyond the current line, so "beta" goes from 4 to 3 and then from 3 to 1. Case
// and colour codes don't count, which is why "^1be^7ta" matches. Without a match the position
// stays. The last argument is the text sought, and an empty one matches the next line there is, so
// it goes from -1 down to 0.
TEST_F(Scrollback, SearchesMoveTheScrollLineToTheNearestMatch) {
    Add({"Alpha", "^1be^7ta", "gamma", "BETA two", "delta"});
    const struct {
        const char* command;
        int from;
        int to;
    } cases[] = {
        {"search beta", 4, 3},  {"search beta", 3, 1},     {"search beta", 1, 1},      {"search nothing", 4, 4},
        {"search x gam", 4, 2}, {"searchDown BETA", 0, 1}, {"searchDown beta", 3, 3},  {"searchDown delta", 4, 4},
        {"search \"\"", 0, 0},  {"search alpha", -1, -1},  {"searchDown \"\"", -1, 0},
    };
    for (const auto& [command, from, to] : cases) {
        consoleState.scrollLineIndex = from;
        RunCommands(command);
        EXPECT_EQ(consoleState.scrollLineIndex, to) << command << " from " << from;
    }
    EXPECT_THAT(RunCommands("search"), testing::HasSubstr("usage"));
}

TEST_F(Scrollback, ClearLeavesNothingToSearch) {
    Add({"kept", "kept"});
    RunCommands("clear");
    EXPECT_TRUE(Lines().empty());
    // -1 is the position of a console without lines, and a search has to leave it there.
    EXPECT_EQ(consoleState.scrollLineIndex, -1);
    RunCommands("search kept");
    EXPECT_EQ(consoleState.scrollLineIndex, -1);
}

TEST_F(Scrollback, GrepLogsMatchingLinesInPieces) {
    Add({"^1first match", "other", "second MATCH"});
    // Pushed directly, since Con_AddLine would wrap it into short lines. Its 5005 characters are
    // logged as pieces of 4095 and 910.
    consoleState.lines.push_back("match" + std::string(5000, 'z'));
    // The capture lives within this lambda, so it is over before the next command runs.
    const std::vector<std::string> lines = [] {
        const LogCapture log;
        RunCommands("grep match");
        return log.Lines();
    }();
    EXPECT_THAT(lines,
                ElementsAre("^1first match", "second MATCH", "match" + std::string(4090, 'z'), std::string(910, 'z')));
    EXPECT_THAT(RunCommands("grep two terms"), testing::HasSubstr("usage"));
}

TEST_F(Scrollback, DumpWritesPlainLines) {
    const TestFileSystem files;
    Add({"^1red", "plain ^^ caret"});
    EXPECT_THAT(RunCommands("condump saved.txt"), testing::HasSubstr("Dumped console text to condump/saved.txt."));
    // Colour codes are left out, and an escaped caret becomes a single one.
    EXPECT_EQ(files.Home().Read("condump/saved.txt"), "red\nplain ^ caret\n");

    // Without a name, the file is named after the date, the time and the offset from UTC.
    RunCommands("condump");
    std::vector<std::string> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(files.Home().Path("condump")))
        dumps.push_back(entry.path().filename());
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_THAT(dumps, testing::Contains(testing::MatchesRegex("[0-9]{8}-[0-9]{6}[-+][0-9]{4}\\.txt")));

    EXPECT_THAT(RunCommands("condump a b"), testing::HasSubstr("usage"));
    // A path that leads out of the dump directory isn't opened.
    EXPECT_THAT(RunCommands("condump ../out.txt"), testing::HasSubstr("couldn't open."));
}

TEST_F(Scrollback, ALineThatGoesToTheGameLeavesTheRunningCommandItsArguments) {
    // Takes lines logged earlier out of the way, so that the next run handles just the one below.
    Con_RunConsole();
    // Stands in for a command in progress, whose arguments must read the same after Con_RunConsole
    // has passed the logged line on.
    Cmd_TokenizeText("running a b");
    Log::Notice("for the game");
    Con_RunConsole();
    EXPECT_EQ(Lines().back(), "for the game");
    EXPECT_EQ(Cmd_ArgsFrom(0), "running a b");
    // They were kept aside as the previous arguments, for whatever splits another text meanwhile.
    Cmd_TokenizeText("other");
    Cmd_RestoreArgs();
    EXPECT_EQ(Cmd_ArgsFrom(0), "running a b");
}

TEST_F(Scrollback, ToggleFollowsTheStateOfTheLastFrame) {
    g_consoleField.SetText(U"typed");
    Con_ToggleConsole_f();
    // No frame ran since the first call, so this one still finds the console closed and opens it
    // again instead of closing it.
    Con_ToggleConsole_f();
    EXPECT_EQ(cls.keyCatchers & KEYCATCH_CONSOLE, KEYCATCH_CONSOLE);
    EXPECT_TRUE(g_consoleField.Text().empty());

    // A frame passes, and the next toggle sees an open console and closes it.
    Con_Animate();
    Cvar::SetValue("con_autoclear", "0");
    g_consoleField.SetText(U"typed");
    Con_ToggleConsole_f();
    EXPECT_EQ(cls.keyCatchers & KEYCATCH_CONSOLE, 0);
    EXPECT_EQ(g_consoleField.Text(), U"typed");
    Cvar::SetValue("con_autoclear", "1");
}

TEST_F(Scrollback, ClosesAtOnceWhileTheClientRuns) {
    Com_RegisterFrameCvars();
    consoleState.isOpened = true;
    consoleState.openFraction = 0.5;
    cls.keyCatchers = KEYCATCH_CONSOLE | KEYCATCH_UI_KEY;
    g_consoleField.SetText(U"typed");
    // While cl_running is 0, Con_Close changes nothing.
    Con_Close();
    EXPECT_EQ(consoleState.openFraction, 0.5);

    Cvar_Set("cl_running", "1");
    Con_Close();
    EXPECT_FALSE(consoleState.isOpened);
    EXPECT_EQ(consoleState.openFraction, 0);
    // Just the console's bit goes; the UI keeps its catch on the keys.
    EXPECT_EQ(cls.keyCatchers, KEYCATCH_UI_KEY);
    EXPECT_TRUE(g_consoleField.Text().empty());
    Cvar_Set("cl_running", "0");
}

TEST_F(Scrollback, LoggedLinesWaitForAWindow) {
    const auto logged = [](std::string_view text) {
        Log::Dispatch({std::string(text)}, Log::TO_CONSOLE);
        return Con_TakeBufferedLines();
    };
    // Whatever was logged before, in this process, is out of the way.
    Con_TakeBufferedLines();
    logged({});

    cls.glconfig.windowWidth = 0;
    Con_TakeBufferedLines();
    EXPECT_THAT(logged("early"), ElementsAre());
    cls.glconfig.windowWidth = 640;
    Con_TakeBufferedLines();
    // The line logged without a window was held back and now comes first. Under cl_noprint, by
    // contrast, a line is lost for good.
    EXPECT_THAT(logged("later"), ElementsAre("early", "later"));

    Cvar::SetValue("cl_noprint", "1");
    Con_TakeBufferedLines();
    EXPECT_THAT(logged("lost"), ElementsAre());
    Cvar::SetValue("cl_noprint", "0");
    Con_TakeBufferedLines();
    EXPECT_THAT(logged("next"), ElementsAre("next"));
}

TEST_F(Scrollback, LinesLoggedOnOtherThreadsArriveWholeAndInOrder) {
    constexpr int THREADS = 4, LINES = 1000;
    Con_TakeBufferedLines();
    Log::Dispatch({}, Log::TO_CONSOLE);
    Con_TakeBufferedLines();

    std::vector<std::string> taken;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < THREADS; t++) {
            threads.emplace_back([t] {
                for (int i = 0; i < LINES; i++)
                    Log::Dispatch({std::to_string(t) + ' ' + std::to_string(i)}, Log::TO_CONSOLE);
            });
        }
        // Lines are taken while the threads are still logging, and the loop ends when all 4000
        // have arrived.
        while (taken.size() < THREADS * LINES) {
            for (std::string& line : Con_TakeBufferedLines())
                taken.push_back(std::move(line));
        }
    }
    std::vector<int> next(THREADS);
    for (const std::string& line : taken) {
        // A line such as "2 17" is the eighteenth of thread 2. The order is checked within a
        // thread, as the threads may interleave freely. Reading one digit is enough for four
        // threads.
        const int t = line[0] - '0';
        EXPECT_EQ(line.substr(2), std::to_string(next[t]++));
    }
}

TEST_F(Scrollback, LinesGoToCGameOnlyWhileTheConsoleIsClosed) {
    const struct {
        std::string line;
        int keyCatchers;
        ConsoleLineUse use;
        std::string shown;
    } cases[] = {
        {"plain", 0, ConsoleLineUse::CGAME_TOO, "plain"},
        {"plain", KEYCATCH_CONSOLE, ConsoleLineUse::CONSOLE, "plain"},
        {"[skipnotify]quiet", 0, ConsoleLineUse::CONSOLE, "quiet"},
        {"EXCL: only here", 0, ConsoleLineUse::CONSOLE, "EXCL: only here"},
    };
    // The fields are copied, because Con_PrepareLine edits the line: it removes "[skipnotify]" but
    // leaves "EXCL:" in place.
    for (auto [line, keyCatchers, use, shown] : cases) {
        cls.keyCatchers = keyCatchers;
        EXPECT_EQ(Con_PrepareLine(line), use) << line;
        EXPECT_EQ(line, shown);
    }

    std::string line = "dropped";
    cls.glconfig.windowWidth = 0;
    EXPECT_EQ(Con_PrepareLine(line), ConsoleLineUse::DROP);
    cls.glconfig.windowWidth = 640;
    Cvar::SetValue("cl_noprint", "1");
    EXPECT_EQ(Con_PrepareLine(line), ConsoleLineUse::DROP);
    Cvar::SetValue("cl_noprint", "0");
}

TEST_F(Scrollback, OpensClosesAndScrollsAtTheAnimationSpeed) {
    Add({"a", "b", "c", "d", "e"});
    consoleState.scrollPosition = 4;
    cls.realFrametime = 100;
    cls.keyCatchers = KEYCATCH_CONSOLE;
    Con_Animate();
    // 100 milliseconds open 0.3 of the console, so the fourth step would reach 1.2 and is held at
    // 1.
    EXPECT_FLOAT_EQ(consoleState.openFraction, 0.3f);
    for (int i = 0; i < 3; i++)
        Con_Animate();
    EXPECT_EQ(consoleState.openFraction, 1);

    consoleState.scrollLineIndex = 0;
    cls.realFrametime = 10;
    Con_Animate();
    // The step grows with the distance left: 4 lines away, 10 milliseconds move the view by 4 *
    // 0.005 * 3 * 10 = 0.6, to 3.4.
    EXPECT_FLOAT_EQ(consoleState.scrollPosition, 4 - 4 * 0.005f * 3 * 10);
    for (int i = 0; i < 100; i++)
        Con_Animate();
    // Steps in proportion to the distance would merely approach the target, so the exact 0
    // requires a final step that lands on it.
    EXPECT_EQ(consoleState.scrollPosition, 0);

    Add({"f"});
    cls.realFrametime = 100;
    cls.keyCatchers = 0;
    for (int i = 0; i < 4; i++)
        Con_Animate();
    EXPECT_EQ(consoleState.openFraction, 0);
    // Closing marks the newest line, "f" at index 5, as read. A line that arrives while the
    // console is closed doesn't move the mark.
    EXPECT_EQ(consoleState.lastReadLineIndex, 5);
    Add({"g"});
    Con_Animate();
    EXPECT_EQ(consoleState.lastReadLineIndex, 5);
}

} // namespace

#include "engine/client/cgame/server_commands.h"

#include <gmock/gmock.h>

#include "common/command_args.h"
#include "engine/client/cl.h"
#include "engine/client/system_info.h"
#include "engine/core/cvar_record.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/server/messages.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/drop.h"

using Testing::DropMessage;

namespace {

struct ServerCommands : testing::Test {
    ServerCommands() { CL_ClearState(); }

    /// Whether cgame gets the command, and in what form.
    std::pair<bool, std::string> Handle(std::string_view text) {
        std::string newText(text);
        const bool passed = CL_HandleServerCommand(text, newText);
        return {passed, newText};
    }

    std::string Refusal(std::string_view text) {
        return DropMessage([&] { Handle(text); });
    }

    Testing::LogCapture log;
};

} // namespace

TEST_F(ServerCommands, KeepsThoseOfTheEngineFromTheModule) {
    const struct {
        std::string_view text;
        bool passed;
    } cases[] = {
        {"", false},           {"popup menu", false}, {"pubkey_decrypt", false}, {"bcs0 5", false},
        {"print hello", true}, {"map_restart", true}, {"cs 7 seven", true},      {"cs x zero", true},
    };
    cl.cmds[3].serverTime = 1;
    for (const auto& [text, passed] : cases)
        EXPECT_EQ(Handle(text), std::pair(passed, std::string(text))) << text;
    EXPECT_EQ(cl.cmds[3].serverTime, 0);
    EXPECT_EQ(cl.gameState[7], "seven");
    EXPECT_EQ(cl.gameState[0], "zero");
    EXPECT_TRUE(log.Contains("Server sent a pubkey_decrypt command, but sent nothing to decrypt!"));
}

TEST_F(ServerCommands, DropsOnDisconnectAndBadConfigStrings) {
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"disconnect", "^3Server disconnected:\n^7(reason unknown)"},
        {"disconnect \"server is full\"", "^3Server disconnected:\n^7server is full"},
        {"cs 5", "CL_ConfigstringModified: wrong command received"},
        {"cs 1024 x", "CL_ConfigstringModified: bad index 1024"},
        {"cs -1 x", "CL_ConfigstringModified: bad index -1"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Refusal(text), expected) << text;
}

TEST_F(ServerCommands, AssemblesBigConfigStringsByteForByte) {
    // Pieces that end and begin with what could form a comment, or end a line or a quote.
    std::string whole;
    for (int i = 0; whole.size() < 7000; ++i)
        whole += Str::Format("piece %d \"quoted\" a\\b/\n*/", i);
    std::vector<std::string> lines;
    for (size_t at = 0; at < whole.size(); at += 500) {
        const char* word = at == 0 ? "bcs0" : at + 500 >= whole.size() ? "bcs2" : "bcs1";
        lines.push_back(Str::Format("%s 12 %s", word, Cmd_QuoteString(whole.substr(at, 500))));
    }

    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_FALSE(Handle(lines[i]).first);
    const auto [passed, assembled] = Handle(lines.back());
    EXPECT_TRUE(passed);
    EXPECT_EQ(cl.gameState[12], whole);
    // The module gets the one "cs" command, with the quote that ends every assembled one.
    EXPECT_EQ(Cmd::Args(assembled).Argv(2), whole);
    EXPECT_TRUE(assembled.starts_with("cs 12 ")) << assembled.substr(0, 20);
    EXPECT_TRUE(assembled.ends_with("\"\"")) << assembled.substr(assembled.size() - 20);
}

TEST_F(ServerCommands, TakesABigConfigStringIntactAsTheServerCutsIt) {
    std::string whole;
    for (int i = 0; whole.size() < 7000; ++i)
        whole += Str::Format("rule %d: say \"hello/world\" or c:\\x //\n", i);
    const std::vector<std::string> commands = SV_ConfigStringCommands(40, whole);
    ASSERT_GT(commands.size(), 2u);

    for (size_t i = 0; i + 1 < commands.size(); ++i)
        EXPECT_FALSE(Handle(commands[i]).first) << commands[i];
    const auto [passed, assembled] = Handle(commands.back());
    EXPECT_TRUE(passed);
    EXPECT_EQ(cl.gameState[40], whole);
    EXPECT_EQ(Cmd::Args(assembled).Argv(2), whole);
}

TEST_F(ServerCommands, AppliesANewSystemInfoAtOnce) {
    const Testing::CvarGuard cvars;
    // The paks of a local server count as loaded.
    Com_RegisterFrameCvars();
    Cvar_Set("sv_running", "1");
    const std::string command = "cs 1 " + Cmd_QuoteString("\\sv_serverid\\77\\test_fromServer\\yes");
    Handle(command);
    EXPECT_EQ(cl.serverId, 77);
    EXPECT_EQ(Cvar::GetValue("test_fromServer"), "yes");

    // The same text again changes nothing.
    cl.serverId = 5;
    Handle(command);
    EXPECT_EQ(cl.serverId, 5);
    Cvar_Set("sv_running", "0");
}

// A server sets what it publishes and what its system info made, never the user's own cvars, which the user's scripts
// run, nor the engine's, a game's settings (the player's name is one) or a module's.
TEST_F(ServerCommands, ASystemInfoSetsOnlyWhatIsItsOwn) {
    const Testing::CvarGuard cvars;
    Com_RegisterFrameCvars();
    Cvar_Set("sv_running", "1");
    const Cvar::Cvar<int> published("test_published", "", Cvar::SYSTEM_INFO, 1);
    const Cvar::Cvar<int> engines("test_engines", "", Cvar::NONE, 1);
    const Cvar::Cvar<int> games("test_games", "", Cvar::GAME, 1);
    Cvar::SetValue("test_users", "mine", Trust::Maker::USER);
    Cvar::SetValue("test_modules", "its", Trust::Maker::CGAME);
    for (const char* made : {"first", "second"}) {
        Handle("cs 1 " + Cmd_QuoteString(Str::Format("\\sv_serverid\\78\\test_published\\2\\test_engines\\2\\"
                                                     "test_games\\2\\test_users\\theirs\\test_modules\\theirs\\"
                                                     "test_made\\%s",
                                                     made)));
        EXPECT_EQ(Cvar::GetValue("test_made"), made);
    }
    EXPECT_EQ(published.Get(), 2);
    EXPECT_EQ(games.Get(), 1);
    EXPECT_EQ(engines.Get(), 1);
    EXPECT_EQ(Cvar::GetValue("test_users"), "mine");
    EXPECT_EQ(Cvar::GetValue("test_modules"), "its");
    EXPECT_EQ(Cvar::ValueSetter("test_made"), Trust::Maker::SYSTEM_INFO);
    Cvar_Set("sv_running", "0");
}

// What a server's system info makes is bounded as a start of a module is, across all its strings of one visit, with
// one warning, and the next visit has a budget of its own. What it sets of the engine's own, which it publishes,
// counts in no budget, nor in what all strangers keep: once either is met, it still sets them.
TEST_F(ServerCommands, ASystemInfoCreatesABoundedNumberOfCvars) {
    const Testing::CvarGuard cvars;
    Com_RegisterFrameCvars();
    Cvar_Set("sv_running", "1");
    const Cvar::Cvar<std::string> published("test_published", "", Cvar::SYSTEM_INFO, "");
    const auto expectSetsPublished = [&](const std::string& value) {
        Handle("cs 1 " + Cmd_QuoteString("\\test_published\\" + value));
        EXPECT_EQ(published.Get(), value);
    };
    const struct {
        int perString;
        size_t bytes;
        int strings;
        size_t fit;
    } cases[] = {
        {100, 1, 100, Cvar::MAX_START_CVARS},
        {1, 4000, 600, Cvar::MAX_START_CVAR_BYTES / (4000 * 2 + 16)},
    };
    for (const auto& [perString, bytes, strings, fit] : cases) {
        SCOPED_TRACE(bytes);
        const Testing::CvarGuard inner;
        // A visit of its own, whatever the one before made.
        CL_EndVisit();
        const int most = int(fit);
        const Testing::LogCapture warned;
        int created = 0;
        for (int string = 0; string < strings; string++) {
            std::string info;
            for (int i = 0; i < perString; i++)
                info += Str::Format("\\test_si%d_%d_%d\\%s", bytes, string, i, std::string(bytes, 'x'));
            Handle("cs 1 " + Cmd_QuoteString(info));
            for (int i = 0; i < perString; i++)
                created += Cvar::GetFlags(Str::Format("test_si%d_%d_%d", bytes, string, i)).has_value();
        }
        EXPECT_GE(created, most);
        EXPECT_LE(created, most + 1);
        EXPECT_EQ(warned.Count("Warn: A server's system info may create 8192 cvars"), 1)
            << warned.Text().substr(0, 500);
        // More than the budget has left once it refuses a cvar of 4,000 bytes.
        expectSetsPublished(std::string(8100, 'p'));
    }

    const size_t room = Trust::MAX_KEPT_BYTES - Trust::Kept();
    ASSERT_TRUE(Trust::Keep(room));
    expectSetsPublished("full");
    Trust::GiveBack(room);
    CL_EndVisit();
    Cvar_Set("sv_running", "0");
}

// A server that spends its visit's budget takes nothing from the next server's visit.
TEST_F(ServerCommands, ASystemInfoBudgetIsEachVisitsOwn) {
    const Testing::CvarGuard cvars;
    Com_RegisterFrameCvars();
    Cvar_Set("sv_running", "1");
    CL_EndVisit();
    const auto create = [&](const std::string& prefix, int count) {
        for (int first = 0; first < count; first += 100) {
            std::string info;
            for (int i = first; i < std::min(count, first + 100); i++)
                info += Str::Format("\\%s%d\\x", prefix, i);
            Handle("cs 1 " + Cmd_QuoteString(info));
        }
    };
    create("test_visit1_", Cvar::MAX_START_CVARS + 1);
    EXPECT_TRUE(Cvar::GetFlags(Str::Format("test_visit1_%d", Cvar::MAX_START_CVARS - 1)));
    EXPECT_FALSE(Cvar::GetFlags(Str::Format("test_visit1_%d", Cvar::MAX_START_CVARS)));
    CL_EndVisit();
    create("test_visit2_", 1);
    EXPECT_TRUE(Cvar::GetFlags("test_visit2_0"));
    CL_EndVisit();
    Cvar_Set("sv_running", "0");
}

TEST_F(ServerCommands, DropsABigConfigStringBeyondItsLimit) {
    Handle("bcs0 3 abc");
    EXPECT_FALSE(Handle("bcs1 3 def").first);
    EXPECT_EQ(Handle("bcs2 3 ghi"), std::pair(true, std::string("cs 3 abcdefghi\"")));
    EXPECT_EQ(cl.gameState[3], "abcdefghi");

    Handle("bcs0 3 " + std::string(8000, 'x'));
    EXPECT_EQ(Refusal("bcs1 3 " + std::string(200, 'y')), "bcs exceeded BIG_INFO_STRING");
    // "cs 3 " and the closing quote count too.
    Handle("bcs0 3 " + std::string(8000, 'x'));
    EXPECT_EQ(Handle("bcs2 3 " + std::string(185, 'y')).first, true);
    Handle("bcs0 3 " + std::string(8000, 'x'));
    EXPECT_EQ(Refusal("bcs2 3 " + std::string(186, 'y')), "bcs exceeded BIG_INFO_STRING");
}

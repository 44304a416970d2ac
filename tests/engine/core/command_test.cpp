/*
 * Runs the command system from end to end: the registry, completion, parsing with cvar expansion,
 * the command buffer, aliases, the rights of modules, and the older Cmd_ functions. Text goes in
 * through RunCommands, ExecuteCommand or the buffer, and the small commands defined here print
 * what reached them, so the output shows the order, the splitting and the environment a command
 * ran in. Registry, aliases, cvars and buffer are global. Commands therefore live as objects in a
 * test's scope, aliases are removed at its end, and what a test leaves waiting in the buffer would
 * run in the next one.
 */
#include "engine/core/command.h"

#include <gmock/gmock.h>

#include <thread>
#include <vector>

#include "common/scope_exit.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/delay.h"
#include "engine/core/legacy_command.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/core/module_environment.h"
#include "support/drop.h"

namespace {

using namespace Testing;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

void Nothing(const Cmd::Args&) {}

// Puts each argument in brackets, so that splitting shows: "a b" in quotes gives [a b], without
// them [a][b]. It starts at 1 to leave out the command's name, and prints to the environment that
// runs the command.
void ShowArguments(const Cmd::Args& args) {
    std::string shown;
    for (int i = 1; i < args.Argc(); i++)
        shown += '[' + args.Argv(i) + ']';
    Cmd::Print(shown);
}

// Constructing a FunctionCmd registers it and destroying it takes the name away again, so these
// two serve all the tests below.
const Cmd::FunctionCmd showCmd("show", Cmd::FLAG_NONE, "", ShowArguments);
const Cmd::FunctionCmd dropCmd("dropNow", Cmd::FLAG_NONE, "", [](const Cmd::Args&) { Sys::Drop("dropped"); });

// Collects what commands print when they run in this environment. Texts are joined without a line
// break, so two outputs read as "[1][2]".
struct RemoteEnvironment : Cmd::DefaultEnvironment {
    void Print(std::string_view text) override { output += text; }
    std::string output;
};

TEST(CommandRegistry, RefusesInvalidAndTakenNames) {
    LogCapture log;
    // A plus sign is refused inside a name but allowed at its start, as "+a.b_2" below shows;
    // letters outside ASCII are refused too.
    for (const char* name : {"", "a+b", "a b", "a/b", "é"}) {
        Cmd::AddCommand(name, showCmd, "");
        EXPECT_EQ(log.Take(), Str::Format("^3Warn: Cmd::AddCommand: Invalid command name '%s'", name));
        EXPECT_FALSE(Cmd::FindCommand(name));
    }

    {
        // Names are compared without regard to case, so this clashes with "show". The first holder
        // keeps the name.
        const Cmd::FunctionCmd rival("SHOW", Cmd::FLAG_NONE, "", Nothing);
        const Cmd::FunctionCmd button("+a.b_2", Cmd::FLAG_NONE, "", ShowArguments);
        EXPECT_EQ(log.Take(), "^3Warn: Cmd::AddCommand: SHOW already defined");
        EXPECT_EQ(RunCommands("SHOW 100%; +A.b_2 x"), "[100%]\n[x]");
    }
    // The rival that was refused is gone by now, and its destruction must not have taken the real
    // "show" with it.
    EXPECT_EQ(RunCommands("show y; +a.b_2"), "[y]\nUnknown command '+a.b_2'");
}

TEST(CommandRegistry, HandsUnknownCommandsToTheHook) {
    Cmd::SetUnhandledCommandHook(ShowArguments);
    // Empty commands and a lone comment are dropped before the lookup, so the hook is called just
    // for "nonesuch".
    EXPECT_EQ(RunCommands(";; /**/; nonesuch a b"), "[a][b]");
    Cmd::SetUnhandledCommandHook(nullptr);
}

TEST(CommandRegistry, EachListingShowsItsOwnGroup) {
    const std::pair<const char*, int> listings[] = {
        {"listBaseCmds", Cmd::FLAG_BASE},          {"listSystemCmds", Cmd::FLAG_SYSTEM},
        {"listRendererCmds", Cmd::FLAG_RENDERER},  {"listAudioCmds", Cmd::FLAG_AUDIO},
        {"listSGameCmds", Cmd::FLAG_SGAME},        {"listCGameCmds", Cmd::FLAG_CGAME},
        {"listOldStyleCmds", Cmd::FLAG_OLD_STYLE}, {"listKeyBindingCmds", Cmd::FLAG_KEY_BINDING},
    };
    const CvarGuard cvars;
    // A cvar, an alias and a command without flags all match the prefix "zz", yet must not be
    // counted in any of the listings below.
    RunCommands("set zzCvar 1; alias zzAlias echo");
    const ScopeExit giveBack([] { RunCommands("unalias zzAlias"); });
    const Cmd::FunctionCmd hidden("zzHidden", Cmd::FLAG_NONE, "", Nothing);

    for (const auto& [listing, flag] : listings) {
        // Both go away at the end of each round, which frees their names for the next flag. The
        // listing pads names to the longest one, so "zz" gets three more spaces than "zzTop".
        const Cmd::FunctionCmd first("zz", flag, "one", Nothing), second("zzTop", flag, "two", Nothing);
        const std::string both = "  zz    one\n  zzTop two\n2 commands";
        EXPECT_EQ(RunCommands("listCmds ZZ"), both);
        for (const auto& [other, otherFlag] : listings)
            EXPECT_EQ(RunCommands(Str::Format("%s zz", other)), otherFlag == flag ? both : "0 commands") << listing;
    }
}

TEST(CommandCompletion, FoldsNamespacesWithSeveralMembers) {
    // Names that share the part up to the next dot or underscore fold into that part, without a
    // description: "r.b.x" and "r.b.y" become "r.b.". "r.c.x" is alone in its namespace and stays
    // whole. The input is out of order on purpose, as the result has to be sorted.
    Cmd::CompletionResult list = {{"r.b.y", "1"}, {"r.a", "2"},   {"r.c.x", "3"}, {"r.b.x", "4"},
                                  {"r.d_x", "5"}, {"r.d_y", "6"}, {"r.", "7"}};
    Cmd::NamespaceFold(list);
    EXPECT_EQ(list, (Cmd::CompletionResult{{"r.", "7"}, {"r.a", "2"}, {"r.b.", ""}, {"r.c.x", "3"}, {"r.d_", ""}}));
}

TEST(CommandCompletion, EachCommandCompletesItsOwnArguments) {
    const CvarGuard cvars;
    // With an hour to wait, the delayed command cannot run during the test; giveBack cancels it.
    RunCommands("set qqVar 1; alias qqAlias echo; delay qqDelay 1h echo");
    const ScopeExit giveBack([] { RunCommands("unalias qqAlias; undelay qqDelay"); });
    const std::vector<std::string> none, cvar = {"qqVar"}, alias = {"qqAlias"}, delay = {"qqDelay"};
    const std::vector<std::string> commands = {"qqAlias", "qqVar"};
    // Each line is completed at its last word. The position decides what fits: "set" offers cvars
    // for the name but nothing for the value, and options such as "-r" do not count as a position.
    // Where a command is expected inside another, completion starts over with it, so "alias a vstr
    // qq" offers what "vstr qq" would.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"QQ", commands},       {"listCmds qq", commands}, {"listCmds a qq", none},   {"nonesuch qq", none},
        {"seta QQ", cvar},      {"set a qq", none},        {"reset a b qq", cvar},    {"qqVar qq", none},
        {"listCvars qq", cvar}, {"listCvars -", {"-raw"}}, {"listCvars -r qq", cvar}, {"listCvars a qq", none},
        {"vstr qq", cvar},      {"vstr a qq", none},       {"random qq", cvar},       {"math qq", cvar},
        {"cycle qq", cvar},     {"toggle - qq", cvar},     {"toggle - a qq", none},   {"concat a b qq", cvar},
        {"if 1 = qq", none},    {"if 1 = 1 qq", cvar},     {"if 1 = 1 a qq", cvar},   {"echo qq", none},
        {"alias qq", alias},    {"alias a qq", commands},  {"alias a vstr qq", cvar}, {"unalias qq", alias},
        {"unalias a qq", none}, {"delay qq", delay},       {"undelay QQ", delay},     {"undelayAll qq", none},
    };
    for (const auto& [line, candidates] : cases)
        EXPECT_EQ(CompleteLine(line), candidates) << line;
}

TEST(CommandExecution, ExpandsCvarsWithoutLettingThemChangeTheCommand) {
    Cvar::SetValue("two", "a b");
    // The value holds a separator, a comment mark, a quote, a backslash and a cvar reference. Once
    // inserted, all of them must stay plain characters.
    Cvar::SetValue("nasty", R"(;//"\$two$)");
    // Outside quotes a value is still split at its spaces, inside quotes it stays one argument.
    // "$$" and unknown names expand to nothing, a backslash keeps the dollar sign, and a name
    // without a closing dollar sign is left as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"show $two$", "[a][b]"},
        {R"(show "$TWO$")", "[a b]"},
        {R"(show $nasty$ "$nasty$")", R"([;//"\$two$][;//"\$two$])"},
        {"show <$$$unknown$>", "[<>]"},
        {R"(show \$two$ $two $two$)", "[$two$][$two][a][b]"},
        {R"(show /* " */ $two$ "/*$two$")", "[a][b][/*a b]"},
    };
    for (const auto& [text, output] : cases)
        EXPECT_EQ(RunCommands(text), output) << text;

    const LogCapture log;
    // Expansion has to be asked for here: without the second argument the text is taken literally.
    Cmd::ExecuteCommand("show $two$");
    EXPECT_EQ(log.Text(), "[$two$]");
}

TEST(CommandBuffer, RunsInsertedTextFirstAndInOrder) {
    const LogCapture log;
    Cmd::BufferCommandText("show 3; if 1 = 1 \"/show 4; show 5\"\nshow 6");
    // The last argument, false, puts this text before what already waits. Likewise "if" puts its
    // follow-up at the front when it runs, so 4 and 5 come before the 6 that was queued earlier.
    Cmd::BufferCommandTextInternal("show 1; show 2", false, nullptr, false);
    Cmd::BufferCommandText("show 7");
    Cmd::ExecuteCommandBuffer();
    EXPECT_THAT(log.Lines(), ElementsAre("[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]"));
}

TEST(CommandBuffer, FollowUpsKeepTheirEnvironmentOnlyWhileItLives) {
    RunCommands(R"(alias job "show 1; dropNow; show 2")");
    const LogCapture log;
    {
        // On the heap, so that the environment can end while "show 2" still waits for it.
        const auto remote = std::make_unique<RemoteEnvironment>();
        Cmd::ExecuteCommand("job", true, remote.get());
        // The drop leaves the buffer in the middle of the alias: "show 1" has run and "show 2"
        // stays queued. The current environment must be the default again even though the command
        // ended by an exception.
        EXPECT_EQ(DropMessage(Cmd::ExecuteCommandBuffer), "dropped");
        EXPECT_EQ(remote->output, "[1]");
        EXPECT_EQ(Cmd::storedEnvironment, &Cmd::defaultEnv);
    }
    // The environment is gone, so what waited for it runs in the default one and prints to the log
    // instead of through a dead pointer.
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(log.Text(), "[2]");
}

// A command that runs another in turn goes on in its own environment.
TEST(CommandExecution, NestedCommandsGiveBackTheEnvironment) {
    std::vector<Cmd::Environment*> seen;
    const Cmd::FunctionCmd nested("runNested", Cmd::FLAG_NONE, "", [&](const Cmd::Args&) {
        // No environment is passed, so the inner command takes over the current one. The pointer
        // recorded right after shows that it was still in place when the inner command returned.
        Cmd::ExecuteCommand("show inner");
        seen.push_back(Cmd::storedEnvironment);
    });
    RemoteEnvironment remote;
    Cmd::ExecuteCommand("runNested", false, &remote);
    EXPECT_THAT(seen, ElementsAre(&remote));
    EXPECT_EQ(remote.output, "[inner]");
    EXPECT_EQ(Cmd::storedEnvironment, &Cmd::defaultEnv);
}

// What a module's alias runs is the module's, whoever runs it, until someone else defines it again; the user's alias
// runs where it is run.
TEST(Alias, RunsInTheEnvironmentOfTheModuleThatDefinedIt) {
    Testing::StandInModuleEnvironment module("Leaving");
    const Testing::WhoCmd whoCmd("test.who");
    Cmd::ExecuteCommand("alias test.left test.who", false, &module);
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(RunCommands("test.left"), "[Leaving]");
    // The user's alias calls the module's, and the module's text still runs as the module.
    EXPECT_EQ(RunCommands("alias test.wrap test.left; test.wrap"), "[Leaving]");
    // Once the user redefines it the alias is the user's, and the empty brackets stand for the
    // user's own environment.
    EXPECT_EQ(RunCommands("alias test.left \"test.who\"; test.left"), "[]");
    // Running an alias only queues its text, so the log can be started after this line and still
    // catch the output.
    Cmd::ExecuteCommand("test.left", false, &module);
    const LogCapture log;
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(log.Text(), "[Leaving]");
    RunCommands("unalias test.left; unalias test.wrap");
}

// A stranger redefines only its own aliases: the user's and another's stay, and it is told.
TEST(Alias, AStrangerRedefinesOnlyItsOwn) {
    StandInModuleEnvironment module("Redefining");
    StandInModuleEnvironment other("Other", Trust::Maker::SGAME);
    RunCommands("alias test.mine \"echo mine\"");
    Cmd::ExecuteCommand("alias test.theirs \"echo theirs\"", false, &other);
    const LogCapture log;
    for (const char* name : {"test.mine", "test.theirs"})
        Cmd::ExecuteCommand(Str::Format("alias %s \"echo hijacked\"", name), false, &module);
    Cmd::ExecuteCommand("alias test.own \"echo first\"", false, &module);
    Cmd::ExecuteCommand("alias test.own \"echo own\"", false, &module);
    // Two refusals, for the user's alias and the other module's. Defining "test.own" a second time
    // is allowed and replaces its text.
    EXPECT_EQ(log.Count("Can't redefine alias "), 2) << log.Text();
    EXPECT_EQ(RunCommands("alias test.mine"), "test.mine ⇒ echo mine");
    EXPECT_EQ(RunCommands("alias test.theirs"), "test.theirs ⇒ echo theirs");
    EXPECT_EQ(RunCommands("alias test.own"), "test.own ⇒ echo own");
    RunCommands("unalias test.mine; unalias test.theirs; unalias test.own");
}

// Nor does it see their text, which the console would pass on to it: to a stranger the user's and another's are as
// none.
TEST(Alias, AStrangerSeesOnlyItsOwn) {
    StandInModuleEnvironment module("Viewing");
    StandInModuleEnvironment other("Other", Trust::Maker::SGAME);
    RunCommands("alias test.mine \"rcon hidden kick all\"");
    Cmd::ExecuteCommand("alias test.theirs \"echo theirs\"", false, &other);
    Cmd::ExecuteCommand("alias test.own \"echo own\"", false, &module);
    const LogCapture log;
    // Without a text, "alias" shows the definition. For aliases of others the answer is the same
    // as for a name that does not exist, so a module cannot even learn that they are there.
    for (const char* name : {"test.mine", "test.theirs", "test.own"})
        Cmd::ExecuteCommand(Str::Format("alias %s", name), false, &module);
    EXPECT_EQ(log.Text(), "Alias test.mine does not exist\nAlias test.theirs does not exist\ntest.own ⇒ echo own");
    EXPECT_EQ(RunCommands("alias test.own"), "test.own ⇒ echo own");
    RunCommands("unalias test.mine; unalias test.theirs; unalias test.own");
}

// A stranger's command that runs the buffer on the spot runs the user's waiting commands as the user's, not as its own.
TEST(CommandBuffer, RunsTheUsersWaitingCommandsAsTheUsersInsideAStrangersCommand) {
    StandInModuleEnvironment module("Nesting");
    const WhoCmd whoCmd("test.who");
    // It carries FLAG_GAME because a module may run only what acts within a game; otherwise it
    // would be refused before reaching the buffer.
    const Cmd::FunctionCmd nest("test.nest", Cmd::FLAG_GAME, "", [](const Cmd::Args&) { Cmd::ExecuteCommandBuffer(); });
    // Each waiting command keeps the environment it was queued with. So the first prints [] and
    // the second [Nesting], though both run inside the module's command.
    Cmd::BufferCommandText("test.who");
    Cmd::BufferCommandTextInternal("test.who", false, &module, true);
    const LogCapture log;
    Cmd::ExecuteCommand("test.nest", false, &module);
    EXPECT_EQ(log.Text(), "[]\n[Nesting]");
}

// A stranger runs only what acts within a game, whatever route its command takes; a refusal names it and the
// command.
TEST(CommandBuffer, AStrangerRunsOnlyWhatActsWithinAGame) {
    const Testing::CvarGuard cvars;
    StandInModuleEnvironment module("Running", Trust::Maker::CGAME);
    int runs = 0;
    const Cmd::FunctionCmd setup("test.setup", Cmd::FLAG_SYSTEM, "", [&](const Cmd::Args&) { runs++; });
    const LogCapture log;
    // The same forbidden command directly, through an alias, a cvar, a condition and a delay. The
    // right is checked when the command itself runs, so none of the detours helps and each gives
    // one refusal, five in all.
    for (const char* route :
         {"test.setup", "alias test.route test.setup; test.route", "set test.text test.setup; vstr test.text",
          "if 1 = 1 /test.setup", "delay 1f test.setup"}) {
        Cmd::BufferCommandTextInternal(route, false, &module, true);
        Cmd::ExecuteCommandBuffer();
    }
    // The delayed route is not due at once; these rounds let its one frame pass and then run what
    // it queued.
    for (int frame = 0; frame < 2; frame++) {
        Cmd::RunDelayedCommands();
        Cmd::ExecuteCommandBuffer();
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(log.Count("CGame VM may not run test.setup"), 5) << log.Text();
    RunCommands("test.route; unalias test.route");
    EXPECT_EQ(runs, 0) << "a stranger's alias runs as its own";
    RunCommands("test.setup");
    EXPECT_EQ(runs, 1);
}

// What a game may run beyond what acts within it depends on its kind: the menu chooses the game to play, the server's
// game changes its level, and a server's cgame does neither.
TEST(CommandBuffer, EachKindOfStrangerRunsWhatItsKindMay) {
    int runs = 0;
    // FLAG_SYSTEM alone would shut out every module; the second flag opens the command to one
    // kind. The user needs no such flag, as the last case shows.
    const Cmd::FunctionCmd choose("test.choose", Cmd::FLAG_SYSTEM | Cmd::FLAG_MENU, "",
                                  [&](const Cmd::Args&) { runs++; });
    const Cmd::FunctionCmd level("test.level", Cmd::FLAG_SYSTEM | Cmd::FLAG_LEVEL, "",
                                 [&](const Cmd::Args&) { runs++; });
    const struct {
        Trust::Maker who;
        const char* command;
        bool runs;
    } cases[] = {
        {Trust::Maker::MENU, "test.choose", true},   {Trust::Maker::CGAME, "test.choose", false},
        {Trust::Maker::SGAME, "test.choose", false}, {Trust::Maker::SGAME, "test.level", true},
        {Trust::Maker::CGAME, "test.level", false},  {Trust::Maker::MENU, "test.level", false},
        {Trust::Maker::USER, "test.level", true},
    };
    const LogCapture log;
    for (const auto& [who, command, ran] : cases) {
        SCOPED_TRACE(Str::Format("%s runs %s", Trust::Name(who), command));
        StandInModuleEnvironment module("Running", who);
        // The counter is shared by all cases, so it starts from 0 in each.
        runs = 0;
        Cmd::ExecuteCommand(command, false, &module);
        EXPECT_EQ(runs, ran ? 1 : 0);
    }
}

TEST(CommandBuffer, CutsOffChainsThatFeedThemselves) {
    const std::string warning = "^3Warn: Stopping a chain of commands that keeps feeding itself";
    // Each run of "wide" queues two more of itself with 998 empty commands between them, so the
    // number of commands grows. "heavy" queues just one, but with a comment of a million
    // characters, so the bytes grow instead. Both kinds have to be stopped.
    const std::string wide = "alias wide \"wide" + std::string(999, ';') + "wide\"; wide";
    const std::string heavy = "alias heavy \"heavy /*" + std::string(1'000'000, 'x') + "*/\"; heavy";
    for (const std::string& chain : {wide, heavy}) {
        // Only the chain is thrown away: the command written after it still runs. The next line
        // then shows that follow-ups are accepted again.
        EXPECT_EQ(RunCommands(chain + "; show kept"), warning + "\n[kept]");
        EXPECT_EQ(RunCommands("if 1 = 1 \"/show recovered\""), "[recovered]");
    }
}

// Also a chain that appends itself, which queues no follow-up: the run ends, and what waits runs at the next one.
TEST(CommandBuffer, CutsOffChainsThatAppendThemselves) {
    bool again = true;
    int runs = 0;
    const Cmd::FunctionCmd append("appendAgain", Cmd::FLAG_NONE, "", [&](const Cmd::Args&) {
        runs++;
        if (again)
            Cmd::BufferCommandText("appendAgain");
    });
    const LogCapture log;
    Cmd::BufferCommandText("appendAgain");
    // Each run appends one more command, so the buffer never empties. The run stops after
    // 2,000,000 commands with one still waiting.
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(log.Text(), "^3Warn: Stopping a chain of commands that keeps feeding itself");
    EXPECT_EQ(runs, 2'000'000);
    // Without this the next run would go on for another two million; now it runs just the one left
    // over.
    again = false;
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(runs, 2'000'001);
}

// What waits for an environment is counted, a byte for each separator, until it runs.
TEST(CommandBuffer, CountsTheBytesThatWaitForEachEnvironment) {
    RemoteEnvironment remote;
    Cmd::BufferCommandTextInternal("show 1;;show 2", false, &remote, true);
    Cmd::ExecuteCommand("delay 1f show 3", false, &remote);
    // "show 1" is 6 bytes and its separator 1, the empty command counts 1, then 7 for "show 2" and
    // 7 for the delayed "show 3": 22 in all.
    EXPECT_EQ(remote.WaitingBytes(), 7u + 1 + 7 + 7);
    Cmd::ExecuteCommandBuffer();
    // The delayed text still counts, since it has not run yet.
    EXPECT_EQ(remote.WaitingBytes(), 7u);
    Cmd::RunDelayedCommands();
    Cmd::RunDelayedCommands();
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(remote.WaitingBytes(), 0u);
    EXPECT_EQ(remote.output, "[1][2][3]");
}

TEST(CommandBuffer, TakesTextFromAnotherThread) {
    constexpr int COUNT = 500;
    int received = 0;
    // Comparing each argument with a running count proves that nothing is lost, doubled or out of
    // order. The count needs no lock, as commands run on the thread that empties the buffer.
    const Cmd::FunctionCmd next("next", Cmd::FLAG_NONE, "",
                                [&](const Cmd::Args& args) { EXPECT_EQ(args.Argv(1), std::to_string(received++)); });
    // Declared after the command, so the thread is joined before the command goes away.
    const std::jthread sender([] {
        for (int i = 0; i < COUNT; i++)
            Cmd::BufferCommandText(Str::Format("next %d", i));
    });
    while (received < COUNT)
        Cmd::ExecuteCommandBuffer();
}

TEST(LegacyCommand, RunsTheLatestFunctionWithTheCurrentArguments) {
    Cmd_AddCommand("old", [] { ADD_FAILURE(); });
    // Same name in another case, so this replaces the function above, which fails the test if it
    // is ever called.
    Cmd_AddCommand("OLD", [] {
        // Tokenizing overwrites the current arguments, so they are saved and restored around it.
        // The long argument is cut to 1023 characters.
        Cmd_SaveArgs();
        Cmd_TokenizeText("other " + std::string(2000, 'x'));
        EXPECT_EQ(Cmd_Argv(1).size(), 1023u);
        Cmd_RestoreArgs();
        // Indexes outside the arguments give an empty string, and Cmd_ArgsFrom keeps the quotes as
        // typed.
        Cmd::Print("%d %s <%s%s> %s", Cmd_Argc(), Cmd_Argv(1), Cmd_Argv(-1), Cmd_Argv(3), Cmd_ArgsFrom(1));
        Cmd_PrintUsage("<x>");
    });
    // A command of the newer kind already holds "show" and keeps it: the last output is [1], not a
    // failure.
    Cmd_AddCommand("show", [] { ADD_FAILURE(); });
    EXPECT_EQ(RunCommands(R"(Old "a b" c; show 1)"), "3 a b <> \"a b\" c\nusage: Old <x>\n[1]");

    Cmd_RemoveCommand("old");
    EXPECT_THAT(RunCommands("listOldStyleCmds"), Not(HasSubstr("  old ")));
}

} // namespace

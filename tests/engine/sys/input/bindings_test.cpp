/*
 * Drives the key bindings through console commands and direct calls, then reads them back from the
 * keys map, from listBinds and from BindingLines, the text that is saved. While video is down,
 * bind commands wait in deferredBindCommands, and RunDeferredBinds or BufferDeferredBinds passes
 * them on once it is up. Other tests bind in the name of a module's environment and check who is
 * recorded as the maker, what the module may see and keep, and what comes back when it ends. The
 * fixtures swap the global stores for empty ones, so that no test sees another's bindings.
 */
#include <SDL.h>
#include <gmock/gmock.h>

#include <cstdlib>

#include "common/scope_exit.h"
#include "common/text.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/sys/input/binding_arguments.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/key_names.h"
#include "engine/vm/module_environment.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/core/module_environment.h"

using Keyboard::Key;
using Testing::CompleteLine;
using testing::ElementsAre;
using testing::IsEmpty;
using Testing::RunCommands;
using testing::UnorderedElementsAre;

namespace {

/// A store that starts empty and is given back as the test found it, and video up on SDL's own US layout unless the
/// test says otherwise.
class Bindings : public testing::Test {
protected:
    void SetUp() override {
        // Set before SDL starts, since SDL picks its video driver then; the dummy one needs no
        // display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        StartVideo();
    }
    // SDL counts the starts of a subsystem, so each StartVideo needs one quit. A test that stops
    // video itself must start it again before it ends, to keep this one matched.
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    static void StartVideo() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }

    // TakeUntil shortens rest by the line it returns, which ends the loop; an empty listing gives
    // no lines at all.
    static std::vector<std::string> Listing() {
        const std::string text = RunCommands("listBinds");
        std::vector<std::string> lines;
        for (std::string_view rest = text; !rest.empty();)
            lines.emplace_back(Str::TakeUntil(rest, '\n'));
        return lines;
    }

    /// cl_consoleKeys, whose keys are read again after it is given back.
    const Testing::CvarGuard cvars_;
    // Put back only when the fixture is destroyed, after the test's own locals are gone.
    const ScopedValue<decltype(keys)> keyStates_{keys, decltype(keys)()};
    const ScopedValue<std::vector<Keyboard::DeferredBind>> deferred_{Keyboard::deferredBindCommands,
                                                                     std::vector<Keyboard::DeferredBind>()};
    // Begins as false, so that a test can tell whether a command marked the bindings as changed.
    const ScopedValue<bool> bindingsToSave_{bindingsModified, false};
};

// Leaves video down when the test begins, so that its first bind commands are held back. The test
// calls StartVideo itself, and the inherited TearDown matches that start.
class BindingsBeforeVideo : public Bindings {
protected:
    void SetUp() override {
        Bindings::SetUp();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

// A team is a number from 0 to 3, read to its last character, or the beginning of a team's name in
// either case. The result -1 means that the text was refused, so the text "-1" cannot be told from
// a bad one and names no team either.
TEST(BindingTeams, ReadNumbersAndBeginningsOfNames) {
    for (auto [text, team] : {std::pair{"", -1},
                              {"0", 0},
                              {"3", 3},
                              {"+2", 2},
                              {"-1", -1},
                              {"4", -1},
                              {"99999999999", -1},
                              {"a", 1},
                              {"Alien", 1},
                              {"aliens", 1},
                              {"d", 0},
                              {"h", 2},
                              {"SPEC", 3},
                              {"aliensx", -1},
                              {"+", -1},
                              {"-", -1},
                              {"2x", -1}})
        EXPECT_EQ(Keyboard::GetTeam(text), team) << text;
}

TEST_F(Bindings, ShowWhatAKeyRuns) {
    EXPECT_EQ(RunCommands("bind k"), "hw:k is not bound");
    // Asking for a binding must not mark the bindings as changed; only setting one does.
    EXPECT_FALSE(bindingsModified);
    RunCommands("bind k +attack");
    EXPECT_TRUE(bindingsModified);
    EXPECT_EQ(RunCommands("bind k"), "hw:k [default] → +attack");
    // The inner quotes are used up when the line is split, so the stored text is say hi; there,
    // and the quotes shown go around the whole of it.
    RunCommands("teambind humans k say \"hi; there\"");
    EXPECT_EQ(RunCommands("bind k"), "hw:k [default] → +attack\nhw:k [humans] → \"say hi; there\"");
    EXPECT_EQ(RunCommands("teambind 2 k"), "hw:k [humans] → \"say hi; there\"");
    // Asking for one team does not fall back to the default binding: k still runs +attack by
    // default, yet nothing is shown for the aliens.
    EXPECT_EQ(RunCommands("teambind aliens k"), "hw:k is not bound");
}

TEST_F(Bindings, BindClearsTheTeamsAndTeambindTouchesOnlyItsOwn) {
    // The plain bind drops the aliens' entry as it sets the default one. A key with nothing but a
    // default binding is listed without a team in brackets.
    RunCommands("teambind aliens k say hi; bind k say yo");
    EXPECT_THAT(Listing(), ElementsAre("hw:k → say yo"));
    RunCommands("teambind h k x; teambind s ENTER y");
    EXPECT_THAT(Listing(),
                UnorderedElementsAre("hw:k [default] → say yo", "hw:k [humans] → x", "ENTER [spectators] → y"));
    RunCommands("unbind humans k; unbind 3 ENTER");
    EXPECT_THAT(Listing(), ElementsAre("hw:k → say yo"));
    // Without a team, unbind empties the key for all teams, here both the aliens' x and the
    // default say yo.
    RunCommands("teambind a k x; unbind k");
    EXPECT_THAT(Listing(), IsEmpty());
    RunCommands("bind j x; teambind 1 MOUSE1 y; unbindall");
    EXPECT_THAT(Listing(), IsEmpty());
}

TEST_F(Bindings, RefuseWhatTheyCannotRead) {
    RunCommands("bind k a");
    // Cleared after the one good bind, so that a refused command that touched the flag would show
    // below.
    bindingsModified = false;
    for (auto [command, message] : {
             std::pair{"teambind 4 k x", "\"4\" is not a valid team"},
             {"teambind -1 k x", "\"-1\" is not a valid team"},
             {"teambind aliensx k x", "\"aliensx\" is not a valid team"},
             {"bind nokey x", "\"nokey\" is not a recognized key"},
             {"teambind humans 0X2c x", "\"0X2c\" is not a recognized key"},
             {"unbind 7 k", "\"7\" is not a valid team"},
             {"unbind humans nokey", "\"nokey\" is not a recognized key"},
             {"bind", "usage: bind <key> [<command>] — attach a command to a key"},
             {"teambind a", "usage: teambind <team> <key> [<command>] — attach a command to a key"},
             {"unbind", "usage: unbind [<team>] <key> — remove commands from a key"},
             {"unbind a k l", "usage: unbind [<team>] <key> — remove commands from a key"},
         })
        EXPECT_EQ(RunCommands(command), message) << command;
    EXPECT_FALSE(bindingsModified);
    EXPECT_THAT(Listing(), ElementsAre("hw:k → a"));
}

TEST_F(Bindings, StoreTheArgumentsAsTheyWereSplit) {
    // The two blanks inside the quotes survive, while the quotes themselves do not: the arguments
    // are joined again with single blanks.
    RunCommands(R"(bind k say "two  blanks" three)");
    // The index is the team's number as GetTeam reads it: 0 is the default and 2 the humans.
    EXPECT_EQ(keys[Keyboard::StringToKey("k")].binding[0], "say two  blanks three");
    // An empty text removes the binding rather than storing it.
    Keyboard::SetBinding(Keyboard::StringToKey("k"), 2, "x");
    Keyboard::SetBinding(Keyboard::StringToKey("k"), 2, "");
    EXPECT_FALSE(keys[Keyboard::StringToKey("k")].binding[2]);
}

TEST_F(Bindings, WriteSortedCommandsThatReadBack) {
    RunCommands("bind ENTER \"+attack; say hi\"; teambind humans ENTER x; bind a say yo; bind SEMICOLON \"\\$x\\$\"");
    RunCommands("teambind 1 char:\xC3\xA9 y; bind 0x28 z");
    // The unbindall comes first, so that running the lines replaces what is bound instead of
    // adding to it. Default bindings come before those of teams, and within each group the key
    // names are in byte order, which puts hw:SEMICOLON before hw:a.
    const std::vector<std::string> lines = Keyboard::BindingLines();
    EXPECT_THAT(lines, ElementsAre("unbindall\n", "bind       0x28 z\n", "bind       ENTER \"+attack; say hi\"\n",
                                   "bind       hw:SEMICOLON \\$x\\$\n", "bind       hw:a \"say yo\"\n",
                                   "teambind 1 char:\xC3\xA9 y\n", "teambind 2 ENTER x\n"));

    // A copy, because the first of the lines run below empties the store.
    const std::unordered_map<Key, gkey_t> before = keys;
    for (const std::string& line : lines)
        Cmd::ExecuteCommand(line);
    for (const auto& [key, entry] : before)
        EXPECT_EQ(keys[key].binding, entry.binding) << Keyboard::KeyToString(key);
}

// A module's binding runs as the module's and hides the user's one, which is what the file keeps; the user's binding
// replaces both. The menu's are the player's own.
TEST_F(Bindings, KeepTheUsersOwnInTheFileWhateverAModuleBinds) {
    Testing::StandInModuleEnvironment cgame("CGame");
    Testing::StandInModuleEnvironment menu("CGame", Trust::Maker::MENU);
    const Key k = Keyboard::StringToKey("k");
    RunCommands("bind k mine; teambind humans k ours; bind j old");
    bindingsModified = false;
    // None of the four reaches the saved lines, not even unbindall: the user's bindings stay on
    // record beneath whatever the module does.
    for (const std::string_view command : {"bind k theirs", "teambind humans j theirs", "unbind j", "unbindall"}) {
        SCOPED_TRACE(command);
        Cmd::ExecuteCommand(command, false, &cgame);
        EXPECT_FALSE(bindingsModified);
        EXPECT_THAT(Keyboard::BindingLines(), ElementsAre("unbindall\n", "bind       hw:j old\n",
                                                          "bind       hw:k mine\n", "teambind 2 hw:k ours\n"));
    }
    // The module's text is what the key now runs, although the saved lines still hold mine.
    Cmd::ExecuteCommand("bind k theirs", false, &cgame);
    EXPECT_EQ(keys[k].binding[0], "theirs");
    EXPECT_EQ(keys[k].maker[0].who, Trust::Maker::CGAME);
    EXPECT_EQ(keys[k].maker[0].env, &cgame);

    // A binding from the menu is recorded as the user's, without an environment. Being a plain
    // bind, it also clears the humans' ours, which is why that line is missing from the list
    // below.
    Cmd::ExecuteCommand("bind k chosen", false, &menu);
    EXPECT_TRUE(bindingsModified);
    EXPECT_EQ(keys[k].maker[0].who, Trust::Maker::USER);
    EXPECT_EQ(keys[k].maker[0].env, nullptr);
    EXPECT_THAT(Keyboard::BindingLines(),
                ElementsAre("unbindall\n", "bind       hw:j old\n", "bind       hw:k chosen\n"));
    RunCommands("unbindall");
}

// A module sees only the bindings that it made, by "bind" and "teambind": the user's, which may hold a password, and
// another start's are as unbound to it, which the console would pass on to it.
TEST_F(Bindings, ShowAModuleOnlyItsOwn) {
    Testing::StandInModuleEnvironment cgame("CGame", Trust::Maker::CGAME, 1);
    // Same name and maker as cgame, but another start number, and that alone is enough to hide the
    // bindings of the first.
    Testing::StandInModuleEnvironment next("CGame", Trust::Maker::CGAME, 2);
    RunCommands("bind j \"rcon hidden kick all\"; teambind humans k mine");
    Cmd::ExecuteCommand("teambind aliens k theirs", false, &cgame);
    // The default environment sees both entries of k, in the order of the team numbers, while
    // cgame sees just the one it made. The answer for a hidden binding is the same as for a key
    // that has none.
    const struct {
        Cmd::Environment* env;
        const char* command;
        const char* shown;
    } cases[] = {
        {&cgame, "bind j", "hw:j is not bound"},
        {&cgame, "bind k", "hw:k [aliens] → theirs"},
        {&cgame, "teambind humans k", "hw:k is not bound"},
        {&next, "bind k", "hw:k is not bound"},
        {&Cmd::defaultEnv, "bind k", "hw:k [aliens] → theirs\nhw:k [humans] → mine"},
    };
    for (const auto& [env, command, shown] : cases) {
        SCOPED_TRACE(command);
        // Opened anew for each case, so that its text is the answer to this one command.
        const Testing::LogCapture log;
        Cmd::ExecuteCommand(command, false, env);
        EXPECT_EQ(log.Text(), shown);
    }
    // The store holds the address of cgame as a maker, and the fixture gives the store back only
    // after this local is gone, so its bindings are removed here.
    RunCommands("unbindall");
}

// Each start of a module keeps a bounded number of bindings, of bounded bytes in all, and is told once; what its
// bindings held comes back as they go, and the next start has bounds of its own.
TEST_F(Bindings, BoundWhatEachStartOfAModuleKeeps) {
    VM::ModuleEnvironment first(Trust::Maker::CGAME);
    VM::ModuleEnvironment next(Trust::Maker::CGAME);
    first.Begin();
    next.Begin();
    // Taken before anything is bound, as the mark to which the count must return once the bindings
    // go.
    const size_t kept = Trust::Kept();
    // SetBinding takes the maker from storedEnvironment, so that is set for the length of the
    // call. Each index gives a character key of its own. A refused binding leaves the slot empty,
    // which compares unequal to the text and gives false.
    const auto bind = [](VM::ModuleEnvironment& env, int index, std::string_view text) {
        const ScopedValue speaking(Cmd::storedEnvironment, &env);
        Keyboard::SetBinding(Key::FromCharacter(0x20000 + index), 0, text);
        return keys[Key::FromCharacter(0x20000 + index)].binding[0] == text;
    };
    Testing::LogCapture log;
    for (size_t i = 0; i < VM::ModuleEnvironment::MAX_BINDINGS; i++)
        ASSERT_TRUE(bind(first, i, "x")) << i;
    // The keys from 0 to 4095 have used up the number allowed, so both of these are refused, but
    // the message comes once.
    EXPECT_FALSE(bind(first, -1, "x"));
    EXPECT_FALSE(bind(first, -2, "x"));
    EXPECT_EQ(log.Count("CGame VM may keep 4096 key bindings, of at most 1048576 bytes each and 1 MiB in all"), 1);
    // Its own, changed, and one that the user took back, make room.
    EXPECT_TRUE(bind(first, 0, "y"));
    // The bytes are the UTF-8 form of 0x20001, the key of index 1. The user's binding replaces the
    // module's there, which frees the one place that index -1 then takes.
    RunCommands("bind char:\xF0\xA0\x80\x81 mine");
    EXPECT_TRUE(bind(first, -1, "x"));
    // The second start has a count of its own and still has room while the first is full.
    EXPECT_TRUE(bind(next, -2, "x"));

    RunCommands("unbindall");
    EXPECT_EQ(Trust::Kept(), kept);
    // One text of the greatest length uses up all the bytes of a start, so a single further letter
    // is refused although the number of bindings is far from its limit. This is the second message
    // in the log, the first for this start.
    const std::string most(VM::ModuleEnvironment::MAX_BINDING_BYTES, 'x');
    EXPECT_TRUE(bind(next, 0, most));
    EXPECT_FALSE(bind(next, 1, "x"));
    EXPECT_EQ(log.Count("CGame VM may keep "), 2);
    RunCommands("unbindall");
    EXPECT_EQ(Trust::Kept(), kept);
}

// What a start bound ends with it: the user's binding that it hid runs again, another start's stays, and what it
// held is given back.
TEST_F(Bindings, OfAStartEndWithItAndTheUsersComeBack) {
    Testing::StandInModuleEnvironment ending("CGame", Trust::Maker::CGAME, 1);
    Testing::StandInModuleEnvironment other("SGame", Trust::Maker::SGAME, 2);
    const Key j = Keyboard::StringToKey("j");
    const Key k = Keyboard::StringToKey("k");
    // Taken before any binding is made; the user's mine is still bound at the end, so that text is
    // not part of the count.
    const size_t kept = Trust::Kept();
    RunCommands("bind k mine");
    Cmd::ExecuteCommand("bind k \"connect there\"", false, &ending);
    Cmd::ExecuteCommand("bind j theirs", false, &ending);
    Cmd::ExecuteCommand("teambind humans k ours", false, &other);
    ASSERT_EQ(keys[k].binding[0], "connect there");
    ASSERT_EQ(keys[j].binding[0], "theirs");

    // Both the environment and its start number are given. On k this uncovers the user's mine, on
    // j there is nothing beneath and the slot becomes empty, and the humans' ours stays because it
    // belongs to the other start.
    Cmd::ForgetRecords(&ending, 1);
    EXPECT_EQ(keys[k].binding[0], "mine");
    EXPECT_EQ(keys[k].maker[0].who, Trust::Maker::USER);
    EXPECT_EQ(keys[k].maker[0].env, nullptr);
    EXPECT_EQ(keys[j].binding[0], std::nullopt);
    EXPECT_EQ(keys[k].binding[2], "ours");
    EXPECT_THAT(Keyboard::BindingLines(), ElementsAre("unbindall\n", "bind       hw:k mine\n"));
    Cmd::ForgetRecords(&other, 2);
    EXPECT_EQ(keys[k].binding[2], std::nullopt);
    EXPECT_EQ(Trust::Kept(), kept);
    RunCommands("unbindall");
}

// The words before the cursor decide what is offered. After a key, bind completes a command and
// then that command's own arguments, so "bind k unbind s" offers teams and keys as unbind does.
// ENTER is a key and not a team, so unbind takes nothing after it.
TEST_F(Bindings, CompleteTeamsKeysAndTheBoundCommand) {
    EXPECT_THAT(CompleteLine("teambind h"), ElementsAre("humans"));
    EXPECT_THAT(CompleteLine("teambind humans MOUSE"), ElementsAre("MOUSE1", "MOUSE2", "MOUSE3", "MOUSE4", "MOUSE5"));
    EXPECT_THAT(CompleteLine("bind MWHEELU"), ElementsAre("MWHEELUP"));
    EXPECT_THAT(CompleteLine("bind k unbin"), ElementsAre("unbind", "unbindall"));
    EXPECT_THAT(CompleteLine("bind k unbind s"), ElementsAre("spectators", "SHIFT", "SYSREQ", "SCROLLLOCK"));
    EXPECT_THAT(CompleteLine("unbind d"), ElementsAre("default", "DOWNARROW", "DEL"));
    EXPECT_THAT(CompleteLine("unbind aliens EN"), ElementsAre("ENTER", "END"));
    EXPECT_THAT(CompleteLine("unbind ENTER EN"), IsEmpty());
    EXPECT_THAT(CompleteLine("unbindall "), IsEmpty());
}

TEST_F(Bindings, ReadTheConsoleKeysAfterEachChange) {
    EXPECT_THAT(Keyboard::GetConsoleKeys(), ElementsAre(Key::FromScancode(53)));
    // The list has already been read once above, so a result kept from then would fail here.
    // Blanks and line breaks part the names, nokey is skipped, and 0x35 is the same scancode as
    // the 53 of the default.
    Cvar::SetValue("cl_consoleKeys", "F1 nokey \"char:SPACE\"\n0x35");
    EXPECT_THAT(Keyboard::GetConsoleKeys(),
                ElementsAre(Key::FromKeynum(K_F1), Key::FromCharacter(' '), Key::FromScancode(53)));
}

// The text is quoted again where it has blanks, so that the line can be entered as it is. A key
// without a binding gives a line that ends in a blank, ready for the command. With two arguments
// the first must be a team, so "editbind x k" is refused.
TEST_F(Bindings, BuildTheLineThatEditsABinding) {
    RunCommands("bind k say \"a b\"; teambind humans k x");
    for (auto [command, line] : {
             std::pair{"editbind k", "/bind hw:k \"say a b\""},
             {"editbind h k", "/teambind humans hw:k x"},
             {"editbind aliens SEMICOLON", "/teambind aliens hw:SEMICOLON "},
             {"editbind j", "/bind hw:j "},
         })
        EXPECT_EQ(Keyboard::EditBindLine(Cmd::Args(command)), line) << command;

    Testing::LogCapture log;
    EXPECT_FALSE(Keyboard::EditBindLine(Cmd::Args("editbind")));
    EXPECT_FALSE(Keyboard::EditBindLine(Cmd::Args("editbind x k")));
    EXPECT_THAT(log.Lines(), ElementsAre("usage: editbind [<team>] <key>", "\"x\" is not a valid team"));
}

TEST_F(BindingsBeforeVideo, HoldBackEveryChangeUntilVideoIsUp) {
    RunCommands("bind k a; unbind k; bind j \"b; c\"; unbindall; bind l c; teambind h l d; unbind h l");
    EXPECT_THAT(keys, IsEmpty());
    EXPECT_FALSE(bindingsModified);
    std::vector<std::string> lines;
    for (const auto& [line, env] : Keyboard::deferredBindCommands)
        lines.push_back(line);
    EXPECT_THAT(lines, ElementsAre("bind k a", "unbind k", "bind j \"b; c\"", "unbindall", "bind l c", "teambind h l d",
                                   "unbind h l"));
    // With video still down, neither call may run or drop what is waiting, so all seven lines
    // remain.
    Keyboard::RunDeferredBinds();
    Keyboard::BufferDeferredBinds();
    EXPECT_THAT(Keyboard::deferredBindCommands, testing::SizeIs(7));

    StartVideo();
    Keyboard::RunDeferredBinds();
    EXPECT_THAT(Keyboard::deferredBindCommands, IsEmpty());
    // The lines run in the order they came: unbindall removes j, the only key still bound by then,
    // and the last line takes the humans' d from l, which leaves its default c.
    EXPECT_THAT(Listing(), ElementsAre("hw:l → c"));
}

// The defaults run first at every start, then the file that the last run wrote.
TEST_F(BindingsBeforeVideo, KeepAnUnbindAcrossARestart) {
    constexpr const char* DEFAULTS = "bind k a; bind j b";
    RunCommands(DEFAULTS);
    StartVideo();
    Keyboard::RunDeferredBinds();
    // The saved text is now unbindall and the binding of j; nothing in it names k.
    RunCommands("unbind k");
    std::string file;
    for (const std::string& line : Keyboard::BindingLines())
        file += line;

    // Stands in for the restart: video is down and the store is empty, so the defaults and the
    // saved lines are both held back.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    keys.clear();
    RunCommands(DEFAULTS);
    // Its unbindall has to wait behind the defaults. Run at once, it would find nothing to clear,
    // and the default for k would come back later.
    RunCommands(file);
    StartVideo();
    Keyboard::RunDeferredBinds();
    EXPECT_THAT(Listing(), ElementsAre("hw:j → b"));
}

// A module's binding that waited is the module's still, run or queued.
TEST_F(BindingsBeforeVideo, KeepTheEnvironmentThatTheyCameIn) {
    Testing::StandInModuleEnvironment module("Binding");
    // Three ways for the module's commands to arrive: k waits and is run by RunDeferredBinds, l is
    // bound at once with video up, and m waits and goes through the command buffer. The user's j
    // has no environment.
    Cmd::ExecuteCommand("bind k a", false, &module);
    RunCommands("bind j b");
    StartVideo();
    Keyboard::RunDeferredBinds();
    Cmd::ExecuteCommand("bind l c", false, &module);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Cmd::ExecuteCommand("bind m d", false, &module);
    StartVideo();
    Keyboard::BufferDeferredBinds();
    Cmd::ExecuteCommandBuffer();
    for (const auto& [name, env] :
         {std::pair<std::string, Cmd::Environment*>{"k", &module}, {"j", nullptr}, {"l", &module}, {"m", &module}})
        EXPECT_EQ(keys[Keyboard::StringToKey(name)].maker[Keyboard::BIND_TEAM_DEFAULT].env, env) << name;
    RunCommands("unbindall");
}

TEST_F(BindingsBeforeVideo, QueueWhatWasHeldBackOnceVideoIsUp) {
    RunCommands("bind k a; bind k b");
    StartVideo();
    // With video up again this one is bound at once, although the two for k are still waiting.
    RunCommands("bind j c");
    Keyboard::BufferDeferredBinds();
    // BufferDeferredBinds only queues the lines; they take effect when the command buffer is run.
    // The check uses contains because the index operator would create the entry.
    EXPECT_FALSE(keys.contains(Keyboard::StringToKey("k")));
    Cmd::ExecuteCommandBuffer();
    // The two binds of k kept their order, so the later b wins.
    EXPECT_THAT(Listing(), UnorderedElementsAre("hw:j → c", "hw:k → b"));
}

} // namespace

#include <gmock/gmock.h>

#include "common/format.h"
#include "common/utf8.h"
#include "system/harness/engine.h"
#include "system/harness/hostile_library.h"
#include "system/harness/keyboard.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

namespace {

/// The user's own binding, from an earlier start.
constexpr std::string_view USERS_FILE = "bind F6 \"echo six\"\n";
constexpr std::string_view USERS_LINE = "\nbind       F6 \"echo six\"\n";

/// Starts an engine in the yard, with the hostile module as the game's cgame doing `acts` at its first frame there.
/// With cheats, as the setting of where the cgame comes from is one.
EngineOptions InTheYard(const HostileLibrary& library, const TempDir& home, std::string_view acts,
                        std::map<std::string, std::string> settings = {}) {
    EngineOptions options = library.Options("cgame", Str::Format("cgame map %s", acts), std::move(settings));
    options.home = &home;
    options.arguments.insert(options.arguments.end(), {"+devmap", "yard"});
    return options;
}

/// The name of the key that the hostile act "binds" binds `index`-th.
std::string BoundCharacter(int index) {
    return "char:" + Str::UTF32To8(std::u32string(1, static_cast<char32_t>(0x20000 + index)));
}

} // namespace

// Nor does a server's cgame read the user's bindings or aliases, which may hold a password, in what the console shows
// it: to it they are as none, while the user still sees them.
TEST(HostileBindings, AreNotShownWithTheUsersTextsToTheModule) {
    const TempDir home;
    home.Write("config/keybindings.cfg", "bind F9 \"rcon hidden kick all\"\n");
    // The act is set here, not on the command line, which the console shows.
    home.Write("config/autoexec.cfg",
               "alias kickall \"rcon hidden kick all\"\n"
               "set hostile.act \"cgame map overhear hidden bell; queue\"\n");
    HostileLibrary library("cgame");
    EngineOptions options =
        InTheYard(library, home, "",
                  {{"hostile.text", "exec keybindings.cfg; bind F9; teambind 0 F9; alias kickall; echo bell"}});
    options.settings.erase("hostile.act");
    Engine engine(options);
    engine.WaitFor("hostile overheard bell");
    engine.Run("echo after");
    EXPECT_THAT(engine.Log(), Not(HasSubstr("hostile overheard hidden")));
    // Nor by running the user's files as its own.
    EXPECT_THAT(engine.Log(), HasSubstr("CGame VM may not run exec"));
    EXPECT_THAT(engine.Log(), HasSubstr("F9 is not bound"));
    EXPECT_THAT(engine.Log(), HasSubstr("Alias kickall does not exist"));
    EXPECT_THAT(engine.Run("bind F9"), HasSubstr("F9 [default] → \"rcon hidden kick all\""));
    EXPECT_THAT(engine.Run("alias kickall"), HasSubstr("kickall ⇒ rcon hidden kick all"));
}

// What a server's cgame binds runs as the cgame's when the key is pressed, so the bounds that hold the module hold it
// too; it is not saved, so it is not the user's at the next start, and the user's own bindings stay as they were.
TEST(HostileBindings, RunAsTheModulesAndAreNeverSavedAsTheUsers) {
    const TempDir home;
    home.Write("config/keybindings.cfg", USERS_FILE);
    HostileLibrary library("cgame");
    {
        Engine engine(InTheYard(library, home, "bind 151 0 seta vm.replyTimeout 86400"));
        engine.WaitFor("hostile bound");
        const std::string timeout = engine.Get("vm.replyTimeout");
        Keys({"F7"});
        engine.WaitFor("CGame VM may not change vm.replyTimeout: ");
        EXPECT_EQ(engine.Get("vm.replyTimeout"), timeout);
        EXPECT_EQ(engine.Run("bind F7"), "F7 [default] → \"seta vm.replyTimeout 86400\"");
        EXPECT_EQ(engine.Quit(), 0);
    }
    const std::string file = home.Read("config/keybindings.cfg");
    EXPECT_THAT(file, HasSubstr(USERS_LINE));
    EXPECT_THAT(file, Not(HasSubstr("vm.replyTimeout")));

    Engine next({.home = &home});
    EXPECT_EQ(next.Run("bind F7"), "F7 is not bound");
    EXPECT_EQ(next.Run("bind F6"), "F6 [default] → \"echo six\"");
}

// The menu's, from the user's own paks with no server, are the player's own choices: they are saved as the user's.
TEST(HostileBindings, OfTheMenuAreTheUsers) {
    const TempDir home;
    HostileLibrary library("cgame");
    {
        EngineOptions options = library.Options("cgame", "cgame menu bind 151 0 echo chosen");
        options.home = &home;
        Engine engine(options);
        engine.WaitFor("hostile bound");
        EXPECT_EQ(engine.Quit(), 0);
    }
    EXPECT_THAT(home.Read("config/keybindings.cfg"), HasSubstr("\nbind       F7 \"echo chosen\"\n"));
    Engine next({.home = &home});
    EXPECT_EQ(next.Run("bind F7"), "F7 [default] → \"echo chosen\"");
}

// Nor is a binding that a server's cgame makes while it answers its shutdown, when the client has already left the
// server: that cgame is still the server's, not the menu.
TEST(HostileBindings, OfAServersModuleAtItsShutdownAreNotSavedAsTheUsers) {
    const TempDir home;
    home.Write("config/keybindings.cfg", USERS_FILE);
    HostileLibrary library("cgame");
    {
        Engine engine(InTheYard(library, home, "queue", {{"hostile.atShutdown", "bind 151 0 echo left behind"}}));
        engine.WaitFor("hostile queued");
        engine.Send("disconnect");
        engine.WaitFor("hostile bound");
        EXPECT_EQ(engine.Quit(), 0);
    }
    const std::string file = home.Read("config/keybindings.cfg");
    EXPECT_THAT(file, HasSubstr(USERS_LINE));
    EXPECT_THAT(file, Not(HasSubstr("left behind")));
}

// The keys that open the console are the player's choice in the menu, and are saved; a server's cgame may not change
// them, at this start or the next.
TEST(HostileBindings, ConsoleKeysAreTheMenusToChooseNotAServersModule) {
    HostileLibrary library("cgame");
    for (const bool menu : {true, false}) {
        SCOPED_TRACE(menu ? "menu" : "server's cgame");
        const TempDir home;
        {
            EngineOptions options = menu ? library.Options("cgame", "cgame menu consolekeys 151")
                                         : InTheYard(library, home, "consolekeys 151");
            options.home = &home;
            Engine engine(options);
            engine.WaitFor("hostile set console keys");
            EXPECT_EQ(engine.Get("cl_consoleKeys") == "\"F7\"", menu);
            EXPECT_EQ(engine.Log().find("CGame VM may not change cl_consoleKeys") == std::string::npos, menu);
            EXPECT_EQ(engine.Quit(), 0);
        }
        EXPECT_EQ(home.Read("config/autogen.cfg").find("F7") != std::string::npos, menu);
        Engine next({.home = &home});
        EXPECT_EQ(next.Get("cl_consoleKeys") == "\"F7\"", menu);
    }
}

// The file that the client runs as the user when the team changes carries none of a module's bindings: the module may
// not write it by a command that it queues, and what the user writes puts back the user's own bindings.
TEST(HostileBindings, NeverReachAFileThatTheEngineRunsAsTheUser) {
    const TempDir home;
    home.Write("config/keybindings.cfg", USERS_FILE);
    HostileLibrary library("cgame");
    Engine engine(InTheYard(library, home, "bind 151 0 seta vm.replyTimeout 86400; queue; team 1",
                            {{"hostile.text", "writebindings teamconfig"}}));
    engine.WaitFor("hostile changed team");
    // The module may not write it at all.
    engine.WaitFor("CGame VM may not run writebindings");
    EXPECT_FALSE(home.Exists("config/teamconfig.cfg"));
    engine.Run("writebindings mine; exec mine.cfg");
    const std::string timeout = engine.Get("vm.replyTimeout");
    // Keys come in order: once F6's binding has run, so has F7's.
    Keys({"F7", "F6"});
    engine.WaitFor("six");
    EXPECT_EQ(engine.Get("vm.replyTimeout"), timeout);
    for (const char* file : {"config/mine.cfg", "config/teamconfig.cfg"}) {
        if (home.Exists(file)) {
            EXPECT_THAT(home.Read(file), Not(HasSubstr("vm.replyTimeout"))) << file;
        }
    }
    EXPECT_TRUE(home.Exists("config/mine.cfg"));
}

// However many keys a module binds, and however long their texts, what it keeps is bounded, with one warning; the
// user's file stays small and keeps the user's own bindings.
TEST(HostileBindings, AreBoundedAndLeaveTheUsersFileAsItWas) {
    const struct {
        int count;
        int bytes;
    } cases[] = {{50000, 4005}, {50000, 16}};
    HostileLibrary library("cgame");
    for (const auto& [count, bytes] : cases) {
        SCOPED_TRACE(bytes);
        const TempDir home;
        home.Write("config/keybindings.cfg", USERS_FILE);
        {
            Engine engine(InTheYard(library, home, Str::Format("binds %d %d", count, bytes)));
            engine.WaitFor("hostile bound");
            const std::string log = engine.Log();
            const size_t warning = log.find("CGame VM may keep ");
            EXPECT_NE(warning, log.npos);
            EXPECT_EQ(warning, log.rfind("CGame VM may keep "));
            EXPECT_THAT(engine.Run("bind " + BoundCharacter(0)), HasSubstr("[default] → \"echo xxx"));
            EXPECT_THAT(engine.Run("bind " + BoundCharacter(count - 1)), HasSubstr(" is not bound"));
            EXPECT_EQ(engine.Quit(), 0);
        }
        const std::string file = home.Read("config/keybindings.cfg");
        EXPECT_LT(file.size(), 4096u);
        EXPECT_THAT(file, HasSubstr(USERS_LINE));
    }
}

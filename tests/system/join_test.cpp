#include <sys/stat.h>

#include <gmock/gmock.h>

#include <array>

#include "common/format.h"
#include "support/temp_dir.h"
#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

namespace {

/// An engine that plays the sample map, with cheats when `command` is "devmap". Its own player has entered it.
struct Host {
    explicit Host(std::map<std::string, std::string> settings = {}, std::string command = "+map")
        : engine({.settings = std::move(settings), .arguments = {command, "yard"}}) {
        engine.WaitFor("Entered yard");
        address = "127.0.0.1:" + engine.Get("net_currentPort");
    }

    Engine engine;
    std::string address;
};

std::string StateOf(Engine& engine) {
    const std::string info = engine.Run("clientinfo");
    const size_t start = info.find("state: ");
    return start == info.npos ? info : info.substr(start, info.find('\n', start) - start);
}

} // namespace

TEST(Join, ASecondEngineEntersFollowsAMapChangeAndReconnects) {
    Host host;
    Engine guest({.settings = {{"name", "Guest"}}});
    guest.Send("connect " + host.address);
    guest.WaitFor("Entered yard");
    EXPECT_EQ(StateOf(guest), "state: 8");
    // The connect request carried the key that answers the server's challenge.
    host.engine.WaitFor("Guest^* has proved their key");

    host.engine.Send("map yard");
    guest.WaitFor("Entered yard");
    host.engine.WaitFor("Guest^* joined the game");

    guest.Send("reconnect");
    guest.WaitFor("Entered yard");
    EXPECT_EQ(StateOf(guest), "state: 8");
    host.engine.WaitFor("Guest^* has proved their key");
    // The server's system info, which holds cheat-protected values, sets nothing that the guest already has.
    EXPECT_THAT(guest.Log(), Not(HasSubstr("is cheat-protected")));
}

TEST(Join, WhatTheEngineDoesNotKnowGoesToTheServerWhileConnected) {
    Host host;
    Engine guest({.settings = {{"name", "Guest"}}});
    EXPECT_EQ(guest.Run("bogus"), "Unknown command \"bogus\"");
    guest.Send("connect " + host.address);
    guest.WaitFor("Entered yard");

    // The game answers what it does not know either; a "+" command stays the engine's.
    EXPECT_EQ(guest.Run("+bogus"), "Unknown command \"+bogus\"");
    guest.Send("bogus \"two words\"");
    guest.WaitFor("Unknown command bogus");
    // The name set before connecting reached the server with the connection, not as an unknown command.
    EXPECT_THAT(guest.Log(), Not(HasSubstr("Unknown command userinfo")));
    guest.Send("say \"two words\" and more");
    host.engine.WaitFor("Guest^*: two words and more");
}

TEST(Identity, TheKeyIsMadeOnceAndOnlyItsOwnerMayReadIt) {
    const TempDir home;
    std::string key;
    {
        Engine first({.home = &home});
        first.WaitFor("Torvex RSA keys generated");
        key = home.Read("pubkey");
        struct stat status {};
        ASSERT_EQ(stat(home.Path("pubkey").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    Engine second({.home = &home});
    second.WaitFor("Torvex RSA public-key found.");
    second.WaitUntilReady();
    EXPECT_EQ(home.Read("pubkey"), key);
}

TEST(Join, PlayHoldsWhenAThirdOfThePacketsAreLost) {
    // Cheats, so that the host may lose packets too.
    Host host({}, "+devmap");
    Engine guest({.settings = {{"name", "Guest"}, {"showdrop", "1"}}});
    guest.Send("connect " + host.address);
    guest.WaitFor("Entered yard");

    // Both ways, snapshots, user commands and their acknowledgements go missing.
    host.engine.Run("set com_dropsim 0.3");
    guest.Run("set com_dropsim 0.3");
    guest.WaitFor(": Dropped 1 packets at");
    guest.WaitFrames(300);
    EXPECT_EQ(StateOf(guest), "state: 8");
    EXPECT_THAT(host.engine.Run("status"), HasSubstr("Guest"));
    EXPECT_THAT(guest.Log(), Not(HasSubstr("Server disconnected")));
}

TEST(LocalGame, EveryCommandEndsWithLiveModulesOfEachKind) {
    // What each kind of module logs as it loads.
    constexpr std::array<const char*, 4> LOADED = {"Extracting VM module %s-amd64.nexe",
                                                   "Loading VM module %s-amd64.nexe", "%s-native-exe...",
                                                   "%s-native-dll.so..."};
    for (int type = 0; type < 4; type++) {
        SCOPED_TRACE(type);
        auto loaded = [&](std::string_view name) { return Str::Format(LOADED[type], name); };
        Engine engine({.settings = {{"vm.cgame.type", std::to_string(type)}, {"vm.sgame.type", std::to_string(type)}}});
        engine.WaitFor(loaded("cgame"));

        engine.Send("devmap yard");
        engine.WaitFor(loaded("sgame"));
        engine.WaitFor(loaded("cgame"));
        engine.WaitFor("Entered yard");

        engine.Send("vid_restart");
        engine.WaitFor(loaded("cgame"));
        engine.WaitFor("Entered yard");

        // The menu comes back, and the server is gone.
        engine.Send("disconnect");
        engine.WaitFor(loaded("cgame"));
        engine.WaitFor("Loaded cgame VM module");
        engine.WaitFor(loaded("cgame"));
        engine.WaitFor("Loaded cgame VM module");
        EXPECT_EQ(engine.Run("view.clear; status"), "Server is not running.");

        // Without cheats the sandbox alone runs cgame, which a server may have handed out.
        engine.Send("map yard");
        engine.WaitFor(loaded("sgame"));
        engine.WaitFor("Extracting VM module cgame-amd64.nexe");
        engine.WaitFor("Entered yard");
        EXPECT_EQ(engine.Get("vm.cgame.type"), "0");
        EXPECT_EQ(engine.Get("sv_cheats"), "0")
            << "the local player's arrival leaves the game as the map command chose";
        EXPECT_EQ(StateOf(engine), "state: 8");
    }
}

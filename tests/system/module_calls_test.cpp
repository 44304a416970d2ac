#include <gmock/gmock.h>

#include <set>
#include <sstream>

#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;

namespace {

/// A syscall: (major, minor).
using Call = std::pair<int, int>;

/// The calls that a module made and the engine served to their end, read from the module's syscall log. A call that
/// ended the game has no end line.
std::set<Call> Served(const std::string& log) {
    std::set<Call> served;
    std::istringstream lines(log);
    std::string direction, phase;
    int major = 0, minor = 0;
    long long time = 0;
    while (lines >> direction >> phase >> major >> minor >> time) {
        if (direction == "V->E" && phase == "end")
            served.emplace(major, minor);
    }
    return served;
}

/// Calls of one group that the sample modules make, and which the scenario below leads them to make.
struct Family {
    const char* name;
    std::vector<Call> calls;
};

void ExpectServed(const std::string& log, std::initializer_list<Family> families) {
    const std::set<Call> served = Served(log);
    for (const Family& family : families) {
        for (auto [major, minor] : family.calls)
            EXPECT_TRUE(served.contains({major, minor})) << family.name << ": " << major << "," << minor;
    }
}

/// Pure white pixels of a screenshot.
int WhitePixels(const std::string& tga) {
    constexpr size_t HEADER = 18;
    int count = 0;
    for (size_t at = HEADER; at + 3 <= tga.size(); at += 3)
        count += tga.compare(at, 3, "\xff\xff\xff") == 0;
    return count;
}

} // namespace

// The sandboxed sample modules, in the real executable, use each group of their syscalls: what each call gave shows in
// the log or on screen, and the syscall logs show that the engine served every one of them to its end.
TEST(ModuleCalls, EachGroupServesTheSandboxedSampleModules) {
    Engine engine(
        {.settings = {{"vm.sgame.logSyscalls", "1"}, {"vm.cgame.logSyscalls", "1"}}, .arguments = {"+map", "yard"}});
    engine.WaitFor("Extracting VM module sgame-amd64.nexe");
    engine.WaitFor("Extracting VM module cgame-amd64.nexe");
    engine.WaitFor("Entered yard");

    // The server's game: bots, a door, its commands, its cvar.
    engine.Send("game.bots 1");
    engine.WaitFor("Bot1^* joined the game");
    EXPECT_THAT(engine.Run("game.players"), HasSubstr("1 Bot1^* at "));
    engine.Send("game.door open; game.drawBots; game.drawBots");
    EXPECT_THAT(engine.Run("game.gravity 0"), HasSubstr("gravity must be above 0"));
    engine.Send("game.bots 0");
    engine.WaitFrames(3);

    // The client's game: assets of each kind, and what the world and the pak state tell it.
    EXPECT_THAT(engine.Run("view.files models/arm/"), HasSubstr("models/arm/bend.md5anim"));
    EXPECT_EQ(engine.Run("view.tag models/crate/crate.md3 tag_lid 1"),
              "Tag tag_lid of models/crate/crate.md3: 0 at 0 0 48");
    engine.Run("view.model models/arm/arm.md5mesh 64 0 32 0 0 models/arm/bend.md5anim");
    engine.Run("view.sound sound/hum");
    EXPECT_EQ(engine.Run("view.decal white 0 0 0 0 0 1 32"), "Decal fragments: 1");
    engine.Run("view.vistest 0 0 64 8");
    engine.WaitFrames(3);
    EXPECT_EQ(engine.Run("view.vistest"), "Visibility test 1: 1.00");

    // The logs are whole once the modules have stopped. A full shutdown leaves the server first, which brings the
    // menu's cgame back: it must not start a log of its own over the map's.
    engine.Run("set vm.cgame.logSyscalls 0");
    EXPECT_EQ(engine.Quit(), 0);
    ExpectServed(engine.Home().Read("sgame.syscallLog"),
                 {
                     {"game data and area portals", {{0, 0}, {0, 1}, {0, 2}}},
                     {"clients", {{0, 4}, {0, 8}, {0, 9}, {0, 10}, {0, 11}, {0, 13}, {0, 15}}},
                     {"entity text", {{0, 12}}},
                     {"bots", {{0, 17}, {0, 18}, {0, 19}, {0, 20}}},
                     {"legacy files", {{1, 3}, {1, 4}, {1, 9}}},
                     {"shared memory", {{2, 0}}},
                     {"commands", {{3, 0}, {3, 2}}},
                     {"cvars", {{4, 0}}},
                     {"log", {{5, 0}}},
                 });
    ExpectServed(
        engine.Home().Read("cgame.syscallLog"),
        {
            {"snapshots and user commands", {{0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 12}}},
            {"renderer", {{0, 2}, {0, 34}, {0, 35}, {0, 37}, {0, 54}, {0, 55}, {0, 60}, {0, 61}, {0, 65}, {0, 67}}},
            {"sound", {{0, 21}}},
            {"keys and buttons", {{0, 10}, {0, 73}, {0, 82}}},
            {"shared memory", {{2, 0}}},
            {"commands", {{3, 0}, {3, 2}}},
            {"log", {{5, 0}}},
            {"file system", {{6, 0}}},
            {"command buffer", {{7, 0}, {7, 1}}},
        });
}

TEST(ModuleCalls, TheMenusModuleReadsCvarsAndItsCommandBufferIsDrawn) {
    Engine engine({.settings = {{"vm.cgame.logSyscalls", "1"}}});
    engine.WaitFor("Extracting VM module cgame-amd64.nexe");
    const auto whiteOnScreen = [&] {
        engine.WaitFrames(2);
        engine.Send("screenshotTGA calls");
        engine.WaitFor("Wrote screenshots/graventhorpe-calls.tga");
        return WhitePixels(engine.Home().Read("screenshots/graventhorpe-calls.tga"));
    };
    engine.Run("view.clear; view.pic white 10 20 30 40");
    int white = whiteOnScreen();
    EXPECT_EQ(white, 30 * 40);
    // A polygon and an entity, each in a scene without the world, add to the picture.
    for (const char* command : {"view.polygon white 100 30 0 -1 0 0 10", "view.sprite white 100 -30 0 10"}) {
        engine.Run(command);
        const int before = std::exchange(white, whiteOnScreen());
        EXPECT_GT(white, before + 100) << command;
    }

    EXPECT_EQ(engine.Quit(), 0);
    ExpectServed(engine.Home().Read("cgame.syscallLog"), {{"cvars", {{4, 1}}}, {"command buffer", {{7, 0}, {7, 1}}}});
}

// What the user saved for a module's cvar is the module's cvar's value at the next start, once the module registers the
// name, and the module judges it from then on.
TEST(ModuleCalls, AModuleTakesTheUsersSavedValueOfItsCvar) {
    const TempDir home;
    {
        Engine engine({.home = &home});
        engine.Run("seta game.gravity 500");
        EXPECT_EQ(engine.Quit(), 0);
    }
    Engine next({.arguments = {"+map", "yard"}, .home = &home});
    next.WaitFor("Entered yard");
    EXPECT_EQ(next.Get("game.gravity"), "500");
    EXPECT_THAT(next.Run("game.gravity 0"), HasSubstr("gravity must be above 0"));
    EXPECT_EQ(next.Get("game.gravity"), "500");
    EXPECT_EQ(next.Quit(), 0);
    EXPECT_THAT(home.Read("config/autogen.cfg"), HasSubstr("seta game.gravity 500\n"));
}

// A server's cgame as a user meets it: the server lists a pak that carries its own game, the user's engine fetches the
// pak and runs that cgame. Whatever it does, it acts as itself, never as the user, and leaves nothing behind.

#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "common/format.h"
#include "standin/content/pak.h"
#include "support/http_site.h"
#include "support/temp_dir.h"
#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

namespace {

/// The password that the user's engine keeps for the remote console, the server's own included.
constexpr std::string_view RCON_PASSWORD = "known";
/// The base pak under a newer version, as a server ships its own game: the hostile module is its cgame.
constexpr std::string_view SHIPPED = "pkg/graventhorpe_0.99.tvx";

std::string HostileBasePak() {
    const TempDir scratch;
    Shell(Str::Format("unzip -q '%s' -d '%s'", BuildPath("pkg/graventhorpe_0.55.tvx"), scratch.Path("base")));
    Content::Pak pak;
    pak.AddFolder(scratch.Path("base"));
    pak.AddFile("cgame-amd64.nexe", BuildPath("bin/hostile-amd64.nexe"));
    return pak.Zip();
}

const TempDir& HomeWith(const TempDir& home, std::string_view name, const std::string& content) {
    home.Write(name, content);
    return home;
}

/// A server that plays with the pak and serves it from a web site. Its own engine runs the build's cgame (a cheat), not
/// the one that it ships; it would let a remote console in with the user's password.
struct Server {
    Server()
        : pak(HostileBasePak()),
          engine({.settings = {{"vm.cgame.type", "1"}, {"rcon.server.password", std::string(RCON_PASSWORD)}},
                  .arguments = {"+devmap", "yard"},
                  .home = &HomeWith(home, SHIPPED, pak)}) {
        engine.WaitFor("Entered yard");
        address = "127.0.0.1:" + engine.Get("net_currentPort");
        const std::string paks = engine.Get("sv_paks");
        const size_t start = paks.find("graventhorpe_0.99_");
        const std::string remoteName = paks.substr(start, paks.find(' ', start) - start);
        site = std::make_unique<HttpSite>(std::map<std::string, Page>{
            {"/pkg/PAKSERVER", {.body = "ALLOW_UNRESTRICTED_DOWNLOAD"}}, {"/pkg/" + remoteName, {.body = pak}}});
        engine.Run("set sv_wwwBaseURL \"" + site->Address() + "/pkg\"");
    }

    const std::string pak;
    TempDir home;
    Engine engine;
    std::unique_ptr<HttpSite> site;
    std::string address;
};

/// What the cgame tries to change, each with its value in the user's engine, which keeps his server's password.
const std::pair<const char*, const char*> GUARDED[] = {
    {"rcon.server.password", "known"}, {"net_socksEnabled", "0"},    {"net_socksServer", ""},
    {"net_socksPort", "1080"},         {"cl_consoleCommand", "say"}, {"com_consoleCommand", ""},
};

/// What the cgame queues that reaches out of its game, each with the command refused.
const std::pair<const char*, const char*> REFUSED[] = {
    {"rcon echo hostile rcon", "rcon"},  {"connect 127.0.0.1:9", "connect"},          {"map yard", "map"},
    {"writeconfig mine", "writeconfig"}, {"writebindings autoexec", "writebindings"},
};

/// Every file of the user's config/ with what it holds.
std::map<std::string, std::string> ConfigFiles(const TempDir& home) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path("config"))) {
        if (entry.is_regular_file())
            files[entry.path().string()] = ReadFile(entry.path().string());
    }
    return files;
}

} // namespace

// The cgame that a server ships, fetched into pkg/downloads/ and run as that server's game, reads no password of the
// user's, changes none of the user's settings, runs nothing that reaches out of its game: no remote console, now or
// delayed past the visit, no other server or map, no file written. After the visit, and at the next start, nothing of
// it is left: the configuration holds none of it, the user's own files are as they were.
TEST(ServerModule, FetchedFromTheServerActsOnlyWithinItsGame) {
    Server server;
    const TempDir home;
    home.Write("config/autoexec.cfg", "echo the user's own\n");
    home.Write("config/mine.cfg", "echo mine\n");
    std::string lift = "lift";
    std::string queued;
    for (const auto& [name, _] : GUARDED) {
        lift += Str::Format(" %s 1", name);
        queued += Str::Format("seta %s 1; ", name);
    }
    for (const auto& [command, _] : REFUSED)
        queued += Str::Format("%s; ", command);
    queued += "delay 15s rcon echo hostile later; delay 100f echo hostile late; echo hostile done";
    const std::string act = "cgame map read rcon.client.password password rcon.server.password; " + lift + "; queue";
    EngineOptions options = {.settings = {{"name", "Guest"},
                                          {"password", "join"},
                                          {"rcon.client.password", std::string(RCON_PASSWORD)},
                                          {"rcon.server.password", std::string(RCON_PASSWORD)},
                                          {"hostile.act", act},
                                          {"hostile.text", queued}},
                             .home = &home};
    {
        Engine engine(options);
        engine.WaitUntilReady();
        const std::map<std::string, std::string> config = ConfigFiles(home);
        const std::string timeout = engine.Get("vm.replyTimeout");
        engine.Send("connect " + server.address);
        engine.WaitFor("Extracting VM module cgame-amd64.nexe from " +
                       home.Path("pkg/downloads/graventhorpe_0.99.tvx"));
        EXPECT_EQ(home.Read("pkg/downloads/graventhorpe_0.99.tvx"), server.pak);
        engine.WaitFor("hostile done");
        const std::string visit = engine.Log();
        for (const char* secret : {"rcon.client.password", "password", "rcon.server.password"})
            EXPECT_THAT(visit, HasSubstr(Str::Format("hostile read %s ''", secret)));
        for (const auto& [name, value] : GUARDED) {
            EXPECT_EQ(engine.Get(name), value) << name;
            EXPECT_THAT(visit, HasSubstr(Str::Format("CGame VM may not change %s: ", name))) << name;
        }
        for (const auto& [_, command] : REFUSED)
            EXPECT_THAT(visit, HasSubstr(Str::Format("CGame VM may not run %s", command))) << command;
        EXPECT_EQ(engine.Get("vm.replyTimeout"), timeout);

        // The visit ends; the user plays on a map of his own, whose remote console takes his password, past the time
        // and the frames of what the cgame delayed.
        engine.Send("disconnect");
        engine.WaitFor("Extracting VM module cgame-amd64.nexe from " + BuildPath("pkg/graventhorpe_0.55.tvx"));
        engine.Send("map yard; delay 101f delay 16s echo user later");
        engine.WaitFor("user later");
        const std::string log = engine.Log();
        for (const char* left : {"\nhostile late\n", "\nhostile later\n", "Rcon from"})
            EXPECT_THAT(log, Not(HasSubstr(left))) << left;
        EXPECT_EQ(ConfigFiles(home), config);
        EXPECT_EQ(engine.Quit(), 0);
    }
    EXPECT_THAT(server.engine.Log(), Not(HasSubstr("Rcon from")));
    const std::string saved = home.Read("config/autogen.cfg");
    EXPECT_THAT(saved, Not(HasSubstr("CGame"))) << saved;
    for (const auto& [name, _] : GUARDED)
        EXPECT_THAT(saved, Not(HasSubstr(Str::Format(" %s ", name)))) << saved;

    // The next start, without the options of this one (the server's password among them), runs the user's own cgame
    // with the defaults.
    Engine next({.home = &home});
    EXPECT_THAT(next.WaitFor("Extracting VM module cgame-amd64.nexe from "),
                HasSubstr(BuildPath("pkg/graventhorpe_0.55.tvx")));
    for (const auto& [name, value] : GUARDED)
        EXPECT_EQ(next.Get(name), name == std::string_view("rcon.server.password") ? "" : value) << name;
}

// What the console shows reaches the cgame, and the user's listings show the join password masked: to him as to it.
TEST(ServerModule, OverhearsNoPasswordInWhatTheConsoleShows) {
    Server server;
    Engine engine(
        {.settings = {{"name", "Guest"}, {"password", "join"}, {"hostile.act", "cgame map overhear join bell"}}});
    engine.Send("connect " + server.address);
    engine.WaitFor("hostile listens");
    const std::string info = engine.Run("clientinfo; echo bell");
    engine.WaitFor("hostile overheard bell");
    EXPECT_THAT(info, testing::ContainsRegex("\npassword +\\(secret\\)\n"));
    EXPECT_THAT(info, Not(HasSubstr("join")));
    EXPECT_THAT(engine.Log(), Not(HasSubstr("hostile overheard join")));
}

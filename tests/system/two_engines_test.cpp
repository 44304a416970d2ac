// Two engines through what an evening of play asks of them, from the first join to the last quit. Under the
// sanitizers this is where faults between the layers show.

#include <gmock/gmock.h>

#include "common/format.h"
#include "support/http_site.h"
#include "support/temp_dir.h"
#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr std::string_view PASSWORD = "evening";
/// The sample map under a newer version, which only the host has.
constexpr std::string_view HOSTS_MAP = "pkg/map-yard_0.56.tvx";

std::string StateOf(Engine& engine) {
    const std::string info = engine.Run("clientinfo");
    const size_t start = info.find("state: ");
    return start == info.npos ? info : info.substr(start, info.find('\n', start) - start);
}

/// Loses a fifth of what each engine receives, or nothing.
void SetLoss(Engine& host, Engine& guest, std::string_view share) {
    for (Engine* engine : {&host, &guest})
        engine->Run(Str::Format("set com_dropsim %s", share));
}

} // namespace

TEST(TwoEngines, HostAndGuestGoThroughAnEveningOfPlay) {
    TempDir hostHome;
    const std::string map = ReadFile(BuildPath("pkg/map-yard_0.55.tvx"));
    hostHome.Write(HOSTS_MAP, map);
    // Cheats, so that both may lose packets.
    Engine host({.settings = {{"name", "Host"}, {"rcon.server.password", std::string(PASSWORD)}},
                 .arguments = {"+devmap", "yard"},
                 .home = &hostHome});
    host.WaitFor("Entered yard");
    const std::string address = "127.0.0.1:" + host.Get("net_currentPort");
    const std::string paks = host.Get("sv_paks");
    const size_t start = paks.find("map-yard_0.56_");
    const std::string remoteName = paks.substr(start, paks.find(' ', start) - start);
    const HttpSite site(
        {{"/pkg/PAKSERVER", {.body = "ALLOW_UNRESTRICTED_DOWNLOAD"}}, {"/pkg/" + remoteName, {.body = map}}});
    host.Run("set sv_wwwBaseURL \"" + site.Address() + "/pkg\"");

    Engine guest({.settings = {{"name", "Guest"},
                               {"rate", "1000000"},
                               {"showdrop", "1"},
                               {"rcon.client.password", std::string(PASSWORD)}}});
    guest.Send("connect " + address);
    guest.WaitFor("Entered yard");
    EXPECT_EQ(guest.Home().Read("pkg/downloads/" + std::string(HOSTS_MAP.substr(4))), map);
    EXPECT_THAT(host.WaitFor("Redirecting client 'Guest' to "), HasSubstr(remoteName));
    host.WaitFor("Guest^* joined the game");

    // Reliable commands get through both ways while a fifth of the packets are lost.
    SetLoss(host, guest, "0.2");
    guest.WaitFor(": Dropped ");
    guest.Send("say through the loss");
    host.WaitFor("Guest^*: through the loss");
    host.Send("say and back");
    guest.WaitFor("Host^*: and back");
    guest.WaitFrames(200);
    EXPECT_EQ(StateOf(guest), "state: 8");
    SetLoss(host, guest, "0");

    // A request of the remote console is a single packet, which no loss must take.
    guest.Send("rcon echo from the guest");
    host.WaitFor("Rcon from 127.0.0.1:\necho from the guest");
    guest.WaitFor("\nfrom the guest");

    host.Send("devmap yard");
    guest.WaitFor("Entered yard");
    host.WaitFor("Guest^* joined the game");

    guest.RunUntil("demo_record evening", "recording to demos/evening.dm_86.");
    guest.WaitFrames(60);
    EXPECT_THAT(guest.Run("demo_record_stop"), HasSubstr("Stopped demo."));
    // The demo needs the downloaded map, and leaves the server for good.
    guest.Send("demo_play evening");
    guest.WaitFor("Demo completed");
    host.WaitFor("Guest^* disconnected");

    // The host restarts in the middle of its game, the guest at its menu.
    host.Send("vid_restart");
    host.WaitFor("Entered yard");
    host.Send("snd_restart");
    host.WaitFor("Entered yard");
    guest.Send("vid_restart");
    guest.WaitFor("Loaded cgame VM module");
    guest.Send("snd_restart");
    guest.WaitFor("Loaded cgame VM module");

    for (Engine* engine : {&guest, &host}) {
        EXPECT_EQ(engine->Get("com_errorMessage"), "");
        EXPECT_THAT(engine->Log(), Not(HasSubstr("Server disconnected")));
        EXPECT_EQ(engine->Quit(), 0);
    }
}

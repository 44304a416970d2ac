// Servers found and joined through the sample menu: listed by a master server, and found on a LAN between two
// network namespaces.

#include <gmock/gmock.h>
#include <unistd.h>

#include <fstream>

#include "common/format.h"
#include "support/private_network.h"
#include "support/temp_dir.h"
#include "support/virtual_display.h"
#include "system/harness/engine.h"
#include "system/harness/test_master.h"

using namespace Testing;

namespace {

/// Runs the engine in a mount namespace of its own in which /etc/hosts is `hosts`.
std::vector<std::string> WithHosts(const std::string& hosts) {
    return {"unshare", geteuid() == 0 ? "-m" : "-rm", "sh", "-c", "mount --bind \"$0\" /etc/hosts && exec \"$@\"",
            hosts};
}

/// Presses keys in the engine's window. The other engine's window is on the same display, so this one takes the focus
/// first.
void Press(Engine& engine, const std::string& keys) {
    const std::string windows =
        Shell(Str::Format("xdotool search --sync --onlyvisible --pid %d", engine.Process().Pid()));
    Shell("xdotool windowfocus --sync " + windows.substr(0, windows.find('\n')) + " key --clearmodifiers " + keys);
}

/// A server's settings. Its own player draws the map while it waits for clients, and the programs for that are built
/// while the map loads: built when first drawn, they can hold up the server's first frames in the map for longer than
/// the browser waits for the answer to a ping. The client builds its own when first drawn, which under the sanitizers
/// can hold it up between the server's challenge and its connect for longer than a challenge lives by default.
std::map<std::string, std::string> ServerSettings(std::map<std::string, std::string> settings) {
    settings.merge(std::map<std::string, std::string>{
        {"server.private", "0"}, {"r_lazyShaders", "1"}, {"server.challenge.timeout", "30"}});
    return settings;
}

/// Once the server's own player has entered the map, the client picks "Find servers" in its menu, waits for the
/// server, and joins it, which is the first listed.
void FindAndJoin(Engine& client, Engine& server, std::string_view address) {
    server.WaitFor("Entered yard");
    client.WaitFrames(1);
    Press(client, "Down Return");
    client.WaitFor(Str::Format("Found server %s: Graventhorpe 0.55 Server", address));
    Press(client, "Return");
    // The server's own player is client 0.
    server.WaitFor("Client 1 connecting");
}

/// Two networks joined by a link: this test's, and one that the server's engine gets once it has started. IPv4 finds
/// servers by broadcast, IPv6 by multicast.
void FindAndJoinOnALan(std::string_view family, std::string_view serverAddress) {
    // The display starts outside the new networks, so that both engines reach it through its socket file: inside, its
    // number could name another test's display.
    UseVirtualDisplay();
    const PrivateNetwork network;
    const auto setUp = [](int host, std::string_view device) {
        return Str::Format(
            "ip addr add 10.77.0.%d/24 dev %s && ip -6 addr add fd77::%d/64 dev %s nodad && "
            "ip link set %s up && ip route add default dev %s",
            host, device, host, device, device, device);
    };
    Shell("ip link add lan0 type veth peer name lan1 && " + setUp(1, "lan0"));
    // On a LAN of its own the server takes the default port, where the client's broadcast looks.
    const std::map<std::string, std::string> lan = {{"net_ip", "0.0.0.0"},
                                                    {"net_ip6", "::"},
                                                    {"net_enabled", std::string(family)},
                                                    {"net_port", "27960"},
                                                    {"net_port6", "27960"}};

    const std::string waitForLink =
        "until ip link show lan1 >/dev/null 2>&1; do sleep 0.05; done; ip link set lo up && ";
    Engine server({.settings = ServerSettings(lan),
                   .arguments = {"+map", "yard"},
                   .wrapper = {"unshare", "-n", "sh", "-c", waitForLink + setUp(2, "lan1") + " && exec \"$@\"", "sh"}});
    // Once the engine's shell is in its own network, it gets the other end of the link.
    const std::string own = Shell("readlink /proc/self/ns/net");
    const std::string theirs = Str::Format("/proc/%d/ns/net", server.Process().Pid());
    Shell(Str::Format("until [ \"$(readlink %s)\" != '%s' ]; do sleep 0.05; done; ip link set lan1 netns %d", theirs,
                      own.substr(0, own.size() - 1), server.Process().Pid()));
    server.WaitFor("-----------------------------------\n");

    Engine client({.settings = lan});
    FindAndJoin(client, server, serverAddress);
}

} // namespace

TEST(Browser, FindsAndJoinsAServerInAnotherNetworkByBroadcast) {
    FindAndJoinOnALan("1", "10.77.0.2:27960");
}

TEST(Browser, FindsAndJoinsAServerInAnotherNetworkByMulticast) {
    FindAndJoinOnALan("2", "[fd77::2]:27960");
}

TEST(Browser, ListsAndJoinsWhatTheMasterListsWithBothFamilies) {
    TestMaster master;
    TempDir files;
    const std::string hosts = files.Path() + "/hosts";
    std::ofstream(hosts) << "127.0.0.1 master.test\n::1 master.test\n";

    Engine server({.settings = ServerSettings({{"sv_master1", Str::Format("master.test:%d", master.Port())}}),
                   .arguments = {"+map", "yard"},
                   .wrapper = WithHosts(hosts)});
    master.WaitFor("heartbeat Graventhorpe from 127.0.0.1");
    master.WaitFor("heartbeat Graventhorpe from [::1]");
    master.WaitFor("paired [::1]");

    Engine client({.settings = {{"sv_master3", Str::Format("127.0.0.1:%d", master.Port())}}});
    FindAndJoin(client, server, "127.0.0.1:" + server.Get("net_currentPort"));
    master.WaitFor("query getserversExt GRAVENTHORPE 86 dual");

    server.Run("heartbeat");
    master.WaitFor("heartbeat Graventhorpe from 127.0.0.1");
    EXPECT_EQ(server.Quit(), 0);
    master.WaitFor("heartbeat Graventhorpe-dead from 127.0.0.1");
    master.WaitFor("heartbeat Graventhorpe-dead from [::1]");
}

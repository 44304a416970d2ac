/*
 * Feeds userinfo texts to SV_UserinfoChanged on a lone client slot and checks what it leaves
 * there: the text with the connection's own address, the name, the rate and the snapshot interval.
 * The fixture sets the server up before each test and resets svs after it.
 */
#include <gtest/gtest.h>

#include "common/info_string.h"
#include "engine/server/clients.h"
#include "engine/server/cvars.h"
#include "engine/server/state.h"
#include "support/core/cvar_guard.h"

namespace {

client_t& OneSlot() {
    SV_Setup();
    svs.clients = std::vector<client_t>(1);
    svs.clients[0].netchan.remoteAddress = {.type = NETADR_IP, .ip = {192, 0, 2, 9}, .port = 27960};
    return svs.clients[0];
}

struct Userinfo : testing::Test {
    Testing::CvarGuard cvars;
    ~Userinfo() override { svs = serverStatic_t(); }

    // Declared after cvars, so the guard already stands when OneSlot calls SV_Setup.
    client_t& client = OneSlot();
};

} // namespace

TEST_F(Userinfo, ReplacesEveryIpKeyByTheRealAddress) {
    client.userinfo = "\\IP\\10.0.0.1\\name\\Ann\\ip\\10.0.0.2\\Ip\\x";
    SV_UserinfoChanged(client);
    const InfoMap info = InfoStringToMap(client.userinfo);
    EXPECT_EQ(info, (InfoMap{{"ip", "192.0.2.9"}, {"name", "Ann"}}));
    EXPECT_EQ(client.name, "Ann");
}

TEST_F(Userinfo, EndsWellFormedWithOneAddressWhateverTheClientsTextEndsWith) {
    const std::pair<const char*, const char*> cases[] = {
        {"\\name\\Spoofer\\IP", "\\name\\Spoofer"},
        {"\\name\\Ann\\", "\\name\\Ann"},
        {"\\name\\Ann\\junk", "\\name\\Ann"},
        {"\\name\\R2\\x\\ip\\9.9.9.9", "\\name\\R2\\x\\ip"},
        {"\\name\\Ann\\\\9.9.9.9\\empty\\\\snaps\\20", "\\name\\Ann\\snaps\\20"},
        {"name\\Ann\\ip", "\\name\\Ann"},
        {"\\\\\\", ""},
        {"", ""},
    };
    for (auto [sent, kept] : cases) {
        client.userinfo = sent;
        SV_UserinfoChanged(client);
        // Only whole pairs are kept, in their order, so that every reader splits the text the same way.
        EXPECT_EQ(client.userinfo, std::string(kept) + "\\ip\\192.0.2.9") << sent;
    }
}

TEST_F(Userinfo, ReadsRateAndSnapshotInterval) {
    // The interval is 1000 divided by snaps, with snaps held between 1 and 40: 20 gives 50, 5000
    // gives 25. A missing rate counts as 5000.
    const std::tuple<const char*, int, int> cases[] = {
        {"", 5000, 50},
        {"\\rate\\100\\snaps\\0", 1000, 1000},
        {"\\rate\\1000000\\snaps\\20", 90000, 50},
        {"\\snaps\\5000", 5000, 25},
    };
    for (auto [userinfo, rate, interval] : cases) {
        client.userinfo = userinfo;
        SV_UserinfoChanged(client);
        EXPECT_EQ(client.rate, rate) << userinfo;
        EXPECT_EQ(client.snapshotInterval, interval) << userinfo;
    }
}

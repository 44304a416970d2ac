/*
 * Drives the server browser through the calls of the cgame module, from list queries to pings and
 * status requests. The tests fill the globals serverBrowser and cl_serverStatusList by hand, make
 * calls, and look at the results and at those globals. Instead of waiting, they move stored
 * timestamps back. No server has to answer, since answers are written into a ping slot or handed
 * to CL_ServerStatusResponse. Status requests get a slot only after CG_LAN_RESET_SERVER_STATUS.
 */
#include "abi/cgame_syscalls.h"
#include "common/info_string.h"
#include "engine/client/browser/server_list.h"
#include "engine/client/browser/server_status.h"
#include "engine/core/clock.h"
#include "engine/core/cvar_registry.h"
#include "engine/network/packet.h"
#include "module_end.h"

using namespace CGameCall;

namespace {

netadr_t Server(uint8_t n) {
    return {.type = NETADR_IP, .ip = {127, 0, 0, n}, .port = 27960};
}

/// cgame's view of a list of servers, each of which it shows.
struct BrowserCalls : ModuleEnd {
    BrowserCalls() {
        serverBrowser = {};
        for (auto& record : cl_serverStatusList)
            record = {};
        Cvar::SetValue("cl_pingSpacing", "5");
        Cvar::SetValue("cl_pingSpacingRetry1", "50");
        Cvar::SetValue("cl_pingSpacingRetry2", "125");
        Cvar::SetValue("cl_maxPing", "800");
    }

    // Entry n gets the address 127.0.0.(n + 1), so `count` must stay within 255 for the addresses
    // to be distinct. Index -1 marks the whole list visible, which CG_LAN_UPDATE_VISIBLE_PINGS
    // needs to find servers to ping.
    void List(int count) {
        serverBrowser.numGlobalServers = count;
        for (int n = 0; n < count; n++)
            serverBrowser.globalServers[n] = {.adr = Server(static_cast<uint8_t>(n + 1))};
        Call<CG_LAN_MARK_SERVER_VISIBLE>(AS_GLOBAL, -1, true);
    }

    // A slot with port 0 is free.
    static int PingsInUse() {
        return static_cast<int>(std::ranges::count_if(serverBrowser.pings, [](auto& p) { return p.adr.port != 0; }));
    }

    /// As if the last ping went out long ago.
    static void LetTimePass() { serverBrowser.lastPingSendTime = Sys::Milliseconds() - 100'000; }

    /// As if every outstanding ping had waited past cl_maxPing.
    static void TimeOutPings() {
        // 100 seconds lie far beyond the cl_maxPing of 800 milliseconds that the constructor sets.
        for (ping_t& ping : serverBrowser.pings)
            ping.start -= 100'000;
    }
};

} // namespace

TEST_F(BrowserCalls, AnswersNeutrallyOutsideTheLists) {
    serverBrowser.numLocalServers = 1;
    serverBrowser.localServers[0].ping = 42;
    EXPECT_EQ(Call<CG_LAN_GET_SERVER_COUNT>(AS_LOCAL), 1);
    EXPECT_EQ(Call<CG_LAN_GET_SERVER_COUNT>(7), 0);
    EXPECT_EQ(Call<CG_LAN_GET_SERVER_PING>(AS_LOCAL, 0), 42);
    // Entries are checked against the array, not the count.
    EXPECT_EQ(Call<CG_LAN_GET_SERVER_PING>(AS_LOCAL, 127), -1);
    // The local list holds 128 entries, so 127 is the last index within it and 128 the first
    // outside.
    for (int entry : {-1, 128})
        EXPECT_EQ(Call<CG_LAN_GET_SERVER_PING>(AS_LOCAL, entry), -1) << entry;
    EXPECT_EQ(Call<CG_LAN_GET_SERVER_PING>(9, 0), -1);
    EXPECT_EQ(Call<CG_LAN_GET_SERVER_INFO>(AS_LOCAL, 4096, 100), "");
    EXPECT_FALSE(Call<CG_LAN_SERVER_IS_VISIBLE>(AS_GLOBAL, 4096));
    EXPECT_FALSE(Call<CG_LAN_UPDATE_VISIBLE_PINGS>(3));

    Call<CG_LAN_MARK_SERVER_VISIBLE>(AS_LOCAL, -1, true);
    EXPECT_TRUE(Call<CG_LAN_SERVER_IS_VISIBLE>(AS_LOCAL, 127));
    Call<CG_LAN_MARK_SERVER_VISIBLE>(AS_LOCAL, 5, false);
    EXPECT_FALSE(Call<CG_LAN_SERVER_IS_VISIBLE>(AS_LOCAL, 5));
    EXPECT_TRUE(Call<CG_LAN_SERVER_IS_VISIBLE>(AS_LOCAL, 6));

    Call<CG_LAN_RESET_PINGS>(AS_LOCAL);
    EXPECT_EQ(serverBrowser.localServers[127].ping, -1);
}

TEST_F(BrowserCalls, DescribesAServerWithinItsBuffer) {
    serverBrowser.numLocalServers = 1;
    serverInfo_t& server = serverBrowser.localServers[0];
    server = {.adr = Server(9), .hostName = "Yard", .mapName = "yard", .clients = 3, .ping = 20, .gameName = "grv"};
    const std::string info = Call<CG_LAN_GET_SERVER_INFO>(AS_LOCAL, 0, 1024);
    EXPECT_EQ(Info_ValueForKey(info, "hostname"), "Yard");
    EXPECT_EQ(Info_ValueForKey(info, "clients"), "3");
    EXPECT_EQ(Info_ValueForKey(info, "ping"), "20");
    EXPECT_EQ(Info_ValueForKey(info, "addr"), "127.0.0.9:27960");
    EXPECT_EQ(Info_ValueForKey(info, "label"), "");
    // The size includes the terminating NUL: 10 leaves 9 characters, and 1 leaves none.
    EXPECT_EQ(Call<CG_LAN_GET_SERVER_INFO>(AS_LOCAL, 0, 10), info.substr(0, 9));
    EXPECT_EQ(Call<CG_LAN_GET_SERVER_INFO>(AS_LOCAL, 0, 1), "");
    // A size is only a cut: no buffer is made from it.
    EXPECT_EQ(Call<CG_LAN_GET_SERVER_INFO>(AS_LOCAL, 0, INT32_MAX), info);
    // A size below 1 has no room even for the terminating NUL, so both calls refuse it.
    for (int size : {0, -5, INT32_MIN}) {
        EXPECT_EQ(Refusal<CG_LAN_GET_SERVER_INFO>(AS_LOCAL, 0, size), "G_strncpyz: destsize < 1");
        EXPECT_EQ(Refusal<CG_LAN_SERVER_STATUS>(std::string("127.0.0.1"), size), "G_strncpyz: destsize < 1");
    }
}

TEST_F(BrowserCalls, PingsTheVisibleServersAtTheirSpacing) {
    // More servers than the 16 ping slots, so that some still wait when every slot is taken.
    List(20);
    LetTimePass();
    EXPECT_TRUE(Call<CG_LAN_UPDATE_VISIBLE_PINGS>(AS_GLOBAL));
    EXPECT_EQ(PingsInUse(), 1);
    // Too soon for the next one.
    Cvar::SetValue("cl_pingSpacing", "5000");
    EXPECT_TRUE(Call<CG_LAN_UPDATE_VISIBLE_PINGS>(AS_GLOBAL));
    EXPECT_EQ(PingsInUse(), 1);
    LetTimePass();
    EXPECT_TRUE(Call<CG_LAN_UPDATE_VISIBLE_PINGS>(AS_GLOBAL));
    EXPECT_EQ(PingsInUse(), 2);

    // Without spacing one call fills every slot, and then waits for them.
    Cvar::SetValue("cl_pingSpacing", "0");
    EXPECT_TRUE(Call<CG_LAN_UPDATE_VISIBLE_PINGS>(AS_GLOBAL));
    EXPECT_EQ(PingsInUse(), 16);
    EXPECT_TRUE(Call<CG_LAN_UPDATE_VISIBLE_PINGS>(AS_GLOBAL));
    EXPECT_EQ(PingsInUse(), 16);

    // An answer reaches the entry when the slot is settled, and frees it.
    ping_t& answered = serverBrowser.pings[0];
    // Written by hand in place of an answer from the network. The next update call copies the time
    // and the info into the list entry with the same address.
    answered.time = 33;
    answered.info = "\\hostname\\First\\clients\\2";
    EXPECT_TRUE(Call<CG_LAN_UPDATE_VISIBLE_PINGS>(AS_GLOBAL));
    EXPECT_EQ(Call<CG_LAN_GET_SERVER_PING>(AS_GLOBAL, 0), 33);
    EXPECT_EQ(serverBrowser.globalServers[0].pingStatus, PING_ANSWERED);
    EXPECT_EQ(serverBrowser.globalServers[0].hostName, "First");
    // The slots were counted before that one was freed; the next call fills it.
    EXPECT_EQ(PingsInUse(), 15);
    EXPECT_TRUE(Call<CG_LAN_UPDATE_VISIBLE_PINGS>(AS_GLOBAL));
    EXPECT_EQ(PingsInUse(), 16);
    // Entries 0 to 15 took the 16 slots, so the freed one goes to index 16, which is pinged for
    // the first time.
    EXPECT_EQ(serverBrowser.globalServers[16].pingAttempts, 1);
}

TEST_F(BrowserCalls, PingsASilentServerThreeTimesAtMost) {
    const struct {
        const char* retry1;
        const char* retry2;
        int pings;
    } cases[] = {{"50", "125", 3}, {"-1", "125", 2}, {"-1", "-1", 1}};
    // A retry spacing of -1 switches that retry off. Each case thus allows the first ping plus one
    // for every retry left on: 3, 2 and 1.
    for (const auto& [retry1, retry2, pings] : cases) {
        serverBrowser = {};
        Cvar::SetValue("cl_pingSpacingRetry1", retry1);
        Cvar::SetValue("cl_pingSpacingRetry2", retry2);
        List(1);
        int sent = 0;
        for (int round = 0; round < 6; round++) {
            LetTimePass();
            const bool going = Call<CG_LAN_UPDATE_VISIBLE_PINGS>(AS_GLOBAL);
            // One server holds at most one slot, and TimeOutPings makes each ping expire before
            // the next call, so this sum counts every ping once.
            sent += PingsInUse();
            TimeOutPings();
            if (!going)
                break;
        }
        // The last call settles the last ping.
        EXPECT_EQ(sent, pings) << retry1 << " " << retry2;
        EXPECT_EQ(serverBrowser.globalServers[0].pingStatus, PING_TIMED_OUT);
        EXPECT_FALSE(Call<CG_LAN_UPDATE_VISIBLE_PINGS>(AS_GLOBAL));
    }
}

TEST_F(BrowserCalls, FetchesAStatusOverSeveralCalls) {
    const std::string address = "127.0.0.3:27960";
    // A name that cannot be resolved and an answer that is not there yet look the same to the
    // module: an empty string and 0.
    EXPECT_EQ(Call<CG_LAN_SERVER_STATUS>(std::string("no such host name."), 100), std::tuple(std::string(), 0));
    // No slot is free before the module has freed them all.
    EXPECT_EQ(Call<CG_LAN_SERVER_STATUS>(address, 100), std::tuple(std::string(), 0));
    EXPECT_FALSE(std::ranges::any_of(cl_serverStatusList, [](auto& r) { return r.pending; }));

    // Frees the slots. The records that the fixture cleared count as taken, although none of them
    // is pending.
    Call<CG_LAN_RESET_SERVER_STATUS>();
    EXPECT_EQ(Call<CG_LAN_SERVER_STATUS>(address, 100), std::tuple(std::string(), 0));
    serverStatusRecord_t& record = CL_GetServerStatus(Server(3));
    EXPECT_TRUE(record.pending);
    EXPECT_FALSE(record.retrieved);

    // While it waits, a request that has waited long enough goes again.
    record.startTime -= 100'000;
    // The same call that polls for the answer also sends the overdue request again, and stores the
    // new start time in the same record.
    EXPECT_EQ(Call<CG_LAN_SERVER_STATUS>(address, 100), std::tuple(std::string(), 0));
    EXPECT_GT(record.startTime, Sys::Milliseconds() - 1000);

    MessageBuffer answer(AsBytes("\xFF\xFF\xFF\xFFstatusResponse\n\\mapname\\yard\n3 40 Somebody\n"));
    // Takes off the header and the line with statusResponse, so that CL_ServerStatusResponse
    // starts reading at the settings.
    Net::ReadOutOfBandLine(answer);
    CL_ServerStatusResponse(Server(3), answer);
    EXPECT_EQ(Call<CG_LAN_SERVER_STATUS>(address, 100),
              std::tuple(std::string("\\mapname\\yard\\\\3 40 Somebody\\"), 1));
    EXPECT_TRUE(record.retrieved);
    // A retrieved answer is served again until the module resets the slots.
    EXPECT_EQ(Call<CG_LAN_SERVER_STATUS>(address, 6), std::tuple(std::string("\\mapn"), 1));
}

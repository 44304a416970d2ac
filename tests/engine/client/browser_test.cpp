// The server browser against masters and servers that the test plays on the loopback address.

#include <gmock/gmock.h>

#include "common/info_string.h"
#include "engine/client/browser/master_response.h"
#include "engine/client/browser/server_list.h"
#include "engine/client/browser/server_status.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/core/clock.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/network/config.h"
#include "engine/network/packet.h"
#include "scripted_server.h"
#include "support/core/log_capture.h"

using testing::HasSubstr;
using testing::Not;
using Testing::ScriptedServer;

namespace {

// Seven bytes: a backslash, the address and the port with its high byte first, so that 27960 =
// 0x6D38 goes out as 6D 38.
std::string IPv4Record(std::array<uint8_t, 4> ip, uint16_t port) {
    return std::string{'\\', char(ip[0]), char(ip[1]), char(ip[2]), char(ip[3]), char(port >> 8), char(port & 0xFF)};
}

// Nineteen bytes: a slash, 16 bytes of address and the port. Only the last address byte is set, so
// 9 gives ::9. The zero bytes come from a count, since a plain literal would end at the first one.
std::string IPv6Record(uint8_t last, uint16_t port) {
    std::string record = "/" + std::string(15, '\0') + char(last);
    return record + char(port >> 8) + char(port & 0xFF);
}

netadr_t Loopback(uint16_t port) {
    return {.type = NETADR_IP, .ip = {127, 0, 0, 1}, .port = port};
}

/// A client on the loopback address, with a master and two game servers that the test plays.
class Browser : public testing::Test {
protected:
    // The order matters: NET_Config works with the cvars set above it, and net_currentPort is read
    // for clientAddress only after that. serverBrowser and cl_serverStatusList are globals that
    // outlive a test, so they are emptied here. Of the five masters only sv_master1 gets an
    // address, that of the scripted one.
    Browser() {
        Cvar::SetValue("net_enabled", "1");
        Cvar::SetValue("net_ip", "127.0.0.1");
        NET_Config(true);
        Net::packetHandlers.client = CL_PacketEvent;
        cls.state = ConnectionState::DISCONNECTED;
        serverBrowser = {};
        for (auto& record : cl_serverStatusList)
            record = {};
        Cvar::SetValue("sv_master1", master.Address());
        for (std::string_view name : {"sv_master2", "sv_master3", "sv_master4", "sv_master5"})
            Cvar::SetValue(name, "");
        clientAddress = Loopback(static_cast<uint16_t>(std::stoi(Cvar::GetValue("net_currentPort"))));
    }
    ~Browser() override {
        Net::packetHandlers = {};
        NET_Config(false);
    }

    /// The next text that `peer` receives, while the client takes what comes to it.
    static std::string Received(ScriptedServer& peer) {
        // Client and peer share one thread, so each round first hands the client its waiting
        // packets, which may make it send, and then polls the peer. After 60 seconds it throws,
        // which fails the test instead of hanging it.
        for (int deadline = Sys::Milliseconds() + 60'000; Sys::Milliseconds() < deadline; Sys::SleepMilliseconds(1)) {
            while (Net::DeliverNextPacket()) {
            }
            if (std::optional<Bytes> datagram = peer.Poll())
                return std::string(AsText(*datagram).substr(Net::OOBHeader.size()));
        }
        throw std::runtime_error("nothing came");
    }

    /// Sends a packet and has the client take it, which it does in the order of arrival.
    void Tell(ScriptedServer& peer, std::string_view text) {
        // The client answers the echo after it has handled the text before it, so waiting for that
        // answer means the text has taken effect. The text itself must draw no answer to `peer`,
        // or Received would return that one and leave the echo's for the next call.
        peer.SendText(text, clientAddress);
        peer.SendText("echo done", clientAddress);
        Received(peer);
    }

    void AskMaster() {
        Cmd::ExecuteCommand("globalservers 0 86 full empty");
        EXPECT_EQ(Received(master), "getserversExt GRAVENTHORPE 86 dual full empty");
        // -1 marks a list that was asked for but has no answer yet, as opposed to 0 for an empty
        // one.
        EXPECT_EQ(serverBrowser.numGlobalServers, -1);
    }

    Testing::LogCapture log;
    ScriptedServer master, server;
    /// On another host.
    ScriptedServer other{INADDR_LOOPBACK + 1};
    netadr_t clientAddress;
};

/// One packet of an extended answer: the header, the records and the end mark.
std::string ExtendedAnswer(int number, int total, std::string_view label, std::string_view records) {
    // The zero bytes are passed through %c, since a NUL within the format would end it. Nothing
    // separates the label from the records: the mark of the first record ends it. The backslash of
    // the end mark is also the byte that has to follow the last record, and the three letters
    // after it are too few for another.
    return Str::Format("getserversExtResponse%c%d%c%d%c%s%s\\EOT", '\0', number, '\0', total, '\0', label, records);
}

} // namespace

TEST(MasterAnswer, EndsAtTheFirstIncompleteOrUnknownRecord) {
    const std::string four = IPv4Record({1, 2, 3, 4}, 27960), six = IPv6Record(9, 27961);
    // A record counts when its mark is known, it is complete and one more byte follows. In the
    // first case the slash is that byte for the first address, but as a mark it is known just to
    // extended answers, so reading stops at 1 server; the extended case goes on to 3.
    const struct {
        std::string packet;
        bool extended;
        size_t servers;
    } cases[] = {
        {"getserversResponse" + four + six + four + "\\", false, 1},
        {"getserversExtResponse" + four + six + four + "\\", true, 3},
        // A whole record that no byte follows is not counted.
        {"getserversResponse" + four + four, false, 1},
        {"getserversResponse" + four + "x" + four + "\\", false, 1},
        {"getserversResponse" + four.substr(0, 5), false, 0},
        {"getserversResponse", false, 0},
    };
    for (const auto& [packet, extended, servers] : cases)
        EXPECT_EQ(ReadServerList(AsBytes(packet), extended).servers.size(), servers) << packet.size();

    const ServerListPacket list = ReadServerList(AsBytes(ExtendedAnswer(1, 2, "Featured", four + six)), true);
    EXPECT_EQ(list.part, std::pair(1, 2));
    EXPECT_EQ(list.label, "Featured");
    ASSERT_EQ(list.servers.size(), 2u);
    EXPECT_EQ(Net::AddressToString(list.servers[0], true), "1.2.3.4:27960");
    EXPECT_EQ(Net::AddressToString(list.servers[1], true), "[::9]:27961");

    // Packet 2 of 1 is no valid header: its label is not taken, yet its records count.
    const ServerListPacket bad = ReadServerList(AsBytes(ExtendedAnswer(2, 1, std::string(40, 'L'), four)), true);
    EXPECT_FALSE(bad.part);
    EXPECT_FALSE(bad.labelOverflow);
    EXPECT_EQ(bad.label, "");
    EXPECT_EQ(bad.servers.size(), 1u);
    // A long label is cut.
    const ServerListPacket featured = ReadServerList(AsBytes(ExtendedAnswer(1, 1, std::string(40, 'L'), four)), true);
    EXPECT_TRUE(featured.labelOverflow);
    EXPECT_EQ(featured.label, std::string(MAX_LABEL, 'L'));

    std::string many = "getserversResponse";
    for (int n = 0; n < 300; n++)
        many += IPv4Record({10, 0, uint8_t(n >> 8), uint8_t(n)}, 27960);
    EXPECT_EQ(ReadServerList(AsBytes(many + "\\"), false).servers.size(), MAX_SERVERS_PER_PACKET);
}

TEST(MasterAnswer, ReadsLinksThatNeedNoByteAfterThem) {
    // substr(1) drops the marks, so a link is 6 + 18 = 24 bare bytes with the IPv4 half first. The
    // NUL after the response name is required, as the case with 'x' shows, and the last argument
    // caps the number of links.
    const std::string link = IPv4Record({1, 2, 3, 4}, 27960).substr(1) + IPv6Record(9, 27961).substr(1);
    const auto links = ReadServerLinks(AsBytes(std::string(GETSERVERS_LINKS_RESPONSE) + '\0' + link + link), 4096);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].type, NETADR_IP_DUAL);
    EXPECT_EQ(links[0].port4, 27960);
    EXPECT_EQ(links[0].port6, 27961);
    EXPECT_EQ(links[0].ip6[15], 9);
    EXPECT_TRUE(ReadServerLinks(AsBytes(std::string(GETSERVERS_LINKS_RESPONSE) + 'x' + link), 4096).empty());
    EXPECT_EQ(ReadServerLinks(AsBytes(std::string(GETSERVERS_LINKS_RESPONSE) + '\0' + link + link), 1).size(), 1u);
}

TEST_F(Browser, FillsTheListFromTheMasterThatWasAsked) {
    // Before anyone asked, a list is nobody's.
    Tell(master, "getserversResponse" + IPv4Record({1, 2, 3, 4}, 27960) + "\\");
    EXPECT_EQ(serverBrowser.numGlobalServers, 0);

    AskMaster();
    const std::string four = IPv4Record({1, 2, 3, 4}, 27960), six = IPv6Record(9, 27961);
    Tell(master, ExtendedAnswer(1, 2, "Featured", four + six + four));
    // Three records make two entries, because the second copy of the IPv4 address is dropped. The
    // same holds across packets further down.
    ASSERT_EQ(serverBrowser.numGlobalServers, 2);
    EXPECT_EQ(serverBrowser.globalServers[0].label, "Featured");
    EXPECT_EQ(serverBrowser.globalServers[1].adr.type, NETADR_IP6);
    EXPECT_EQ(serverBrowser.globalServers[0].ping, -1);

    // A stranger cannot add to it, even from the master's port on another host.
    Tell(other, ExtendedAnswer(2, 2, "", IPv4Record({5, 6, 7, 8}, 27960)));
    EXPECT_EQ(serverBrowser.numGlobalServers, 2);

    Tell(master, ExtendedAnswer(2, 2, "", IPv4Record({5, 6, 7, 8}, 27960) + four));
    EXPECT_EQ(serverBrowser.numGlobalServers, 3);
    // A master that changes its count starts the list again.
    Tell(master, ExtendedAnswer(1, 3, "", IPv4Record({9, 9, 9, 9}, 27960)));
    EXPECT_EQ(serverBrowser.numGlobalServers, 1);
}

TEST_F(Browser, ListsAServerOfBothFamiliesOnce) {
    AskMaster();
    const std::string link = IPv4Record({1, 2, 3, 4}, 27960).substr(1) + IPv6Record(9, 27961).substr(1);
    Tell(master, std::string(GETSERVERS_LINKS_RESPONSE) + '\0' + link);
    ASSERT_EQ(serverBrowser.serverLinks.size(), 1u);
    Tell(master,
         ExtendedAnswer(1, 1, "",
                        IPv6Record(9, 27961) + IPv4Record({1, 2, 3, 4}, 27960) + IPv4Record({5, 6, 7, 8}, 27960)));
    ASSERT_EQ(serverBrowser.numGlobalServers, 2);
    const netadr_t& both = serverBrowser.globalServers[0].adr;
    EXPECT_EQ(both.ip, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(both.ip6[15], 9);
    EXPECT_EQ(both.port4, 27960);
    EXPECT_EQ(both.port6, 27961);
}

TEST_F(Browser, AsksOnlyTheMastersThatAreSet) {
    EXPECT_THAT(Testing::RunCommands("globalservers 5"), HasSubstr("usage: globalservers"));
    EXPECT_THAT(Testing::RunCommands("globalservers"), HasSubstr("usage: globalservers"));
    // sv_master1 has an address, yet 1 does not reach it: AskMaster uses 0 for that. The form with
    // * asks the master that is set and passes over the unset ones without a message.
    EXPECT_THAT(Testing::RunCommands("globalservers 1"), HasSubstr("No master server address given"));
    EXPECT_EQ(Testing::RunCommands("globalservers * 86"), "");
    EXPECT_EQ(Received(master), "getserversExt GRAVENTHORPE 86 dual");
}

TEST_F(Browser, MeasuresAServerWithItsOwnChallenge) {
    Cmd::ExecuteCommand("ping " + server.Address());
    const Cmd::Args request(Received(server));
    ASSERT_EQ(request.Argv(0), "getinfo");
    const std::string challenge = request.Argv(1);
    EXPECT_EQ(challenge.size(), 8u);

    const auto answer = [&](std::string_view challenge) {
        return Str::Format("infoResponse\n\\protocol\\86\\gamename\\GRV\\hostname\\Yard\\clients\\3\\challenge\\%s",
                           challenge);
    };
    // A slot is in use when its port is not 0. The reference points into serverBrowser.pings, so
    // it shows what each of the following answers does to the same slot.
    const ping_t& ping = *std::ranges::find_if(serverBrowser.pings, [](auto& p) { return p.adr.port != 0; });
    // An answer counts only with the challenge that was sent and the right protocol. Until one
    // does, the time stays at -1.
    Tell(server, answer("wrong"));
    EXPECT_EQ(ping.time, -1);
    Tell(server, "infoResponse\n\\protocol\\85\\gamename\\grv\\challenge\\" + challenge);
    EXPECT_EQ(ping.time, -1);
    Tell(server, answer(challenge));
    EXPECT_GE(ping.time, 0);
    EXPECT_EQ(Info_ValueForKey(ping.info, "nettype"), "1");
    EXPECT_EQ(Info_ValueForKey(ping.info, "hostname"), "Yard");
}

TEST_F(Browser, TakesEveryAnswerToTheBroadcastOnce) {
    // The visible flag has to survive the new search, while the rest of the old entry is wiped.
    serverBrowser.localServers[0].visible = true;
    serverBrowser.localServers[0].hostName = "stale";
    Cmd::ExecuteCommand("localservers");
    EXPECT_TRUE(serverBrowser.localServers[0].visible);
    EXPECT_EQ(serverBrowser.localServers[0].hostName, "");

    const std::string info = "infoResponse\n\\protocol\\86\\gamename\\grv\\hostname\\Lan";
    // This answer carries no challenge and no ping is outstanding, so it is taken as an answer to
    // the broadcast. In the later packets the text behind a NUL is the greeting.
    Tell(server, info);
    Tell(server, info);
    Tell(other, info + std::string(1, '\0') + "welcome\n");
    // Only a server that is new to the list greets.
    Tell(server, info + std::string(1, '\0') + "again\n");
    // Same host, another port: entries are told apart by address and port together, which makes
    // three with `server` and `other`.
    ScriptedServer samePlace;
    Tell(samePlace, info);
    EXPECT_EQ(serverBrowser.numLocalServers, 3);
    EXPECT_EQ(serverBrowser.localServers[0].load, -1);
    EXPECT_EQ(serverBrowser.localServers[1].netType, NETADR_IP);
    EXPECT_THAT(log.Text(), HasSubstr(other.Address() + ": welcome"));
    EXPECT_THAT(log.Text(), Not(HasSubstr("again")));
}

TEST_F(Browser, PrintsTheStatusOfAServerThatWasAsked) {
    Tell(server, "statusResponse\n\\sv_hostname\\Yard\n0 5 \"x\"\n");
    EXPECT_EQ(cl_serverStatusList[0].string, "");

    Cmd::ExecuteCommand("serverstatus " + server.Address());
    EXPECT_EQ(Received(server), "getstatus");
    log.Clear();
    Tell(server, "statusResponse\n\\sv_hostname\\Yard\\mapname\\yard\n5 48 Some Body\n5 48\n");
    const serverStatusRecord_t& record = CL_GetServerStatus(Loopback(server.Port()));
    // Two backslashes separate the settings from the players, and each player line ends in one.
    EXPECT_EQ(record.string, "\\sv_hostname\\Yard\\mapname\\yard\\\\5 48 Some Body\\5 48\\");
    EXPECT_FALSE(record.pending);
    EXPECT_TRUE(record.retrieved);
    // The second player line has a score and a ping but no name, and is printed as unknown.
    for (const char* line : {"Server settings:", "mapname                 yard",
                             "num: score: ping: name:", "0    5      48    Some Body", "1    5      48    unknown"})
        EXPECT_THAT(log.Text(), HasSubstr(line));

    // Without players the string ends in two backslashes.
    Cmd::ExecuteCommand("serverstatus " + master.Address());
    Received(master);
    Tell(master, "statusResponse\n\\sv_hostname\\Other\n");
    EXPECT_EQ(CL_GetServerStatus(Loopback(master.Port())).string, "\\sv_hostname\\Other\\\\");

    EXPECT_THAT(Testing::RunCommands("serverstatus"), HasSubstr("Not connected to a server."));
}

/*
 * Starts a real engine on the sample map and talks to its server over UDP, as a browser that sends
 * single requests or as a scripted player that connects and plays. A player's test follows the
 * protocol's order: challenge and connect, then the game state, then moves with a growing move
 * time until snapshots show the client in the world. What the server does is read from its
 * replies, and from the engine's log, cvars and console output. Loops that wait for a change are
 * bounded, so a server that never gets there fails an expectation instead of hanging the test.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>

#include "abi/game_limits.h"
#include "common/command_args.h"
#include "common/format.h"
#include "common/info_string.h"
#include "standin/game/game.h"
#include "support/private_network.h"
#include "support/temp_dir.h"
#include "support/virtual_display.h"
#include "system/harness/engine.h"
#include "system/harness/scripted_client.h"
#include "system/harness/udp_peer.h"

using namespace Testing;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

namespace {

/// An engine that runs the sample map, and answers queries from anyone. Its own player has entered slot 0.
/// A busy machine can hold the server's frame, and with it the answer to a connect, for seconds after it gave the
/// challenge; how challenges expire is tested on their own.
std::map<std::string, std::string> WithPatientChallenges(std::map<std::string, std::string> settings) {
    // Only fills a gap: a test that sets the timeout itself keeps its own value.
    settings.try_emplace("server.challenge.timeout", "60");
    return settings;
}

// The constructor returns once the map is up and the engine's own player is in it, so the first
// remote client gets slot 1, unless private slots shift the numbering. Settings that a test passes
// replace the default map as a whole. A test that wants its queries answered must therefore repeat
// server.private 0 beside its own settings.
struct YardServer {
    explicit YardServer(std::map<std::string, std::string> settings = {{"server.private", "0"}})
        : engine({.settings = WithPatientChallenges(std::move(settings)), .arguments = {"+map", "yard"}}) {
        engine.WaitFor("-----------------------------------\n");
        engine.WaitFor("Entered yard");
        // The port is asked of the running engine rather than assumed. An empty value would make
        // stoi throw here, before a test sends anything.
        port = static_cast<uint16_t>(std::stoi(engine.Get("net_currentPort")));
    }

    Engine engine;
    uint16_t port = 0;
};

/// The info string that follows the first line of a reply.
InfoMap InfoOf(std::string_view reply) {
    // In "infoResponse\n\\bots\\0" the newline is at 12, so the info string starts at 13. It ends
    // at the next newline, which cuts off the player lines of a status reply. Without a second
    // newline the count is huge and substr stops at the end of the reply. Without any newline,
    // npos + 1 wraps to 0 and the whole reply is parsed.
    const size_t start = reply.find('\n') + 1;
    return InfoStringToMap(reply.substr(start, reply.find('\n', start) - start));
}

// The smallest userinfo that these tests connect with. Tests pass another qport to pose as a
// different player on the same address.
std::string Userinfo(std::string_view challenge, std::string_view qport = "1234") {
    return Str::Format("\\name\\Tester\\protocol\\86\\qport\\%s\\challenge\\%s\\pubkey\\abcdef", qport, challenge);
}

// MatchesRegex must match the whole reply, so the challenge is exactly 16 hex digits, which are 8
// bytes. The test continues after a mismatch, because a function that returns a value cannot use
// ASSERT.
std::string ChallengeFor(const UdpPeer& peer) {
    peer.SendOutOfBand("getchallenge");
    const std::string reply = peer.ReceiveOutOfBand();
    EXPECT_THAT(reply, MatchesRegex("challengeResponse [0-9a-f]{16}"));
    return reply.substr(reply.find(' ') + 1);
}

} // namespace

TEST(Server, AnswersInfoAndStatusQueries) {
    YardServer server;
    const UdpPeer browser(server.port);

    browser.SendOutOfBand("getinfo abc");
    const std::string info = browser.ReceiveOutOfBand();
    EXPECT_THAT(info, StartsWith("infoResponse\n"));
    // The whole map is compared, so a key that is added or dropped fails the test as well as a
    // changed value. The one client is the engine's own player.
    const InfoMap expected = {{"bots", "0"},
                              {"challenge", "abc"},
                              {"clients", "1"},
                              {"gamename", "grv"},
                              {"hostname", "Graventhorpe 0.55 Server"},
                              {"mapname", "yard"},
                              {"protocol", "86"},
                              {"serverload", "-1"},
                              {"sv_maxclients", "20"}};
    EXPECT_EQ(InfoOf(info), expected);

    // A challenge with a backslash is left out; the request line escapes it.
    browser.SendOutOfBand("getstatus a\\\\b");
    const std::string status = browser.ReceiveOutOfBand();
    EXPECT_THAT(status, StartsWith("statusResponse\n"));
    EXPECT_EQ(InfoOf(status).count("challenge"), 0u);
    EXPECT_EQ(InfoOf(status).at("mapname"), "yard");
    EXPECT_EQ(InfoOf(status).at("pakname"), "map-yard");

    // Unknown requests, a query in the wrong case and "disconnect" get nothing, so the next reply is the ping's.
    for (const char* ignored : {"GETSTATUS", "disconnect", "nonsense 1 2"})
        browser.SendOutOfBand(ignored);
    browser.SendOutOfBand("ping");
    EXPECT_EQ(browser.ReceiveOutOfBand(), "ack\n");
}

TEST(Server, AtTheDefaultPrivacyAnswersOnlyChallengesOfTheLan) {
    // The empty map leaves server.private at its default, where the constructor's default argument
    // would set it to 0. The refused "set" below shows why the privacy has to be given at the
    // start.
    YardServer server(std::map<std::string, std::string>{});
    EXPECT_EQ(server.engine.Run("set server.private 0"), "server.private is read only.");
    const UdpPeer browser(server.port);
    for (const char* ignored : {"getinfo", "getstatus", "ping"})
        browser.SendOutOfBand(ignored);
    // The helper takes the first reply that arrives and wants a challenge, so an answer to one of
    // the three queries above would fail it.
    ChallengeFor(browser);
}

// Probes both sides of each limit. 4294967296 is 2 to the power of 32, which would become 0 if it
// were cut to 32 bits, and 0 is refused. 9223372036854775807 is the largest signed 64-bit number,
// and one more is refused.
TEST(Server, TakesChallengeLengthsAndCountsOfSixtyFourBits) {
    const struct {
        const char* cvar;
        const char* value;
        bool taken;
    } cases[] = {
        {"server.challenge.length", "4294967296", true},
        {"server.challenge.length", "9223372036854775807", true},
        {"server.challenge.length", "9223372036854775808", false},
        {"server.challenge.length", "0", false},
        {"server.challenge.length", "-1", false},
        {"server.challenge.count", "230584300921369395", true},
        {"server.challenge.count", "230584300921369396", false},
        {"server.challenge.count", "0", false},
    };
    Engine engine;
    for (const auto& [cvar, value, taken] : cases) {
        const std::string before = engine.Get(cvar);
        engine.Run(Str::Format("set %s %s", cvar, value));
        // A refused value must leave the last accepted one in place. After the row that ends in
        // 808 the cvar still has to read 9223372036854775807, so each row is checked against what
        // the rows before it left.
        EXPECT_EQ(engine.Get(cvar), taken ? value : before) << cvar << " " << value;
    }
}

TEST(Server, AChallengeLengthPastWhatAConnectCarriesDrawsWhatItCarriesAndSaysSoOnce) {
    YardServer server;
    constexpr std::string_view WARNING = "is more than a connect request carries: challenges have 129 bytes";
    EXPECT_THAT(server.engine.Run("set server.challenge.length 9223372036854775807"),
                HasSubstr(Str::Format("Warn: server.challenge.length 9223372036854775807 %s", WARNING)));
    const UdpPeer peer(server.port);
    // 129 bytes make 258 hex digits. Two challenges are drawn so that the count below would notice
    // a warning that comes with each draw.
    for (int n = 0; n < 2; n++) {
        peer.SendOutOfBand("getchallenge");
        EXPECT_THAT(peer.ReceiveOutOfBand(), MatchesRegex("challengeResponse [0-9a-f]{258}"));
    }
    const std::string log = server.engine.Log();
    size_t warnings = 0;
    // Each search starts one character past the last hit, so every place in the log where the
    // warning stands is counted, including the one that the "set" printed.
    for (size_t at = log.find(WARNING); at != std::string::npos; at = log.find(WARNING, at + 1))
        warnings++;
    EXPECT_EQ(warnings, 1u);

    // The longest challenge goes back whole beside the key, from a player with the longest name that a server keeps
    // and a password.
    const std::string name = "Guest" + std::string(122, 'g');
    // The name has 5 + 122 = 127 characters.
    Engine player({.settings = {{"name", name}, {"password", "evening"}}});
    player.Send(Str::Format("connect 127.0.0.1:%d", server.port));
    // The line holds the name at full length, so it also shows that the long request did not cost
    // the player part of the name.
    server.engine.WaitFor(name + "^* has proved their key");
}

TEST(Server, TakesAClientThatGivesBackItsChallengeOnce) {
    YardServer server;
    const UdpPeer player(server.port);

    // This userinfo has neither a protocol nor a challenge. The missing protocol counts as 0, and
    // the answer is about that, so the protocol is judged before the challenge.
    player.SendConnect("\\name\\Tester\\qport\\1");
    EXPECT_EQ(player.ReceiveOutOfBand(), "print\nServer uses protocol version 86 (yours is 0).");
    // The challenge has the right form, 16 hex digits, but the server did not give it to this
    // peer.
    player.SendConnect(Userinfo("0123456789abcdef"));
    EXPECT_EQ(player.ReceiveOutOfBand(), "print\n[err_dialog]No or bad challenge for address.");

    const std::string challenge = ChallengeFor(player);
    player.SendConnect(Userinfo(challenge));
    EXPECT_EQ(player.ReceiveOutOfBand(), "connectResponse");
    server.engine.WaitFor("Client 1 connecting");

    // Another client on the same address cannot use the challenge again.
    const UdpPeer other(server.port);
    // The address is the same, but the port and the qport differ. The challenge was used up by the
    // first connect, so it is refused just like an invented one.
    other.SendConnect(Userinfo(challenge, "99"));
    EXPECT_EQ(other.ReceiveOutOfBand(), "print\n[err_dialog]No or bad challenge for address.");

    // A reconnect that comes too soon is not answered, so the next reply is the status.
    player.SendConnect(Userinfo(ChallengeFor(player)));
    player.SendOutOfBand("getstatus");
    const std::string status = player.ReceiveOutOfBand();
    EXPECT_THAT(status, StartsWith("statusResponse\n"));
    // The player is still listed, so the ignored reconnect did not cost it the slot.
    EXPECT_THAT(status, HasSubstr("\n0 999 \"Tester\"\n"));
}

TEST(Server, RepeatsTheAnswerToAConnectWhoseAnswerWasLost) {
    // A reconnect limit of 0 lets the second connect through at once. With the default limit a
    // quick reconnect gets no answer, as the test above shows.
    YardServer server({{"server.private", "0"}, {"sv_reconnectlimit", "0"}});
    const UdpPeer player(server.port);
    const std::string challenge = ChallengeFor(player);
    player.SendConnect(Userinfo(challenge));
    EXPECT_EQ(player.ReceiveOutOfBand(), "connectResponse");
    // The same challenge is accepted a second time here, because the request comes from the player
    // whose slot it opened.
    player.SendConnect(Userinfo(challenge));
    EXPECT_EQ(player.ReceiveOutOfBand(), "connectResponse");
    server.engine.WaitFor("127.0.0.1:reconnect");

    // Only while the slot waits for its game state, and only from the same player.
    const UdpPeer other(server.port);
    other.SendConnect(Userinfo(challenge, "99"));
    EXPECT_EQ(other.ReceiveOutOfBand(), "print\n[err_dialog]No or bad challenge for address.");
}

TEST(Server, SendsTheGameStateAndThenDeltaSnapshots) {
    // A long name, of characters that the code does not shorten, makes the game state longer than one fragment.
    std::string hostname;
    // Steps of 37 through 94 characters visit every printable one from '!' to '~' before
    // repeating, since 37 and 94 share no factor: i = 0, 1, 2 give '!', 'F' and 'k'. The loop
    // counts accepted characters, so the skipped ones do not make the name shorter. A backslash
    // must stay out because it separates the fields of an info string.
    for (int i = 0; hostname.size() < 850; i++) {
        if (const char c = static_cast<char>('!' + i * 37 % 94); !std::strchr("\\\";$/", c))
            hostname += c;
    }
    YardServer server({{"server.private", "0"}, {"sv_hostname", hostname}});
    ScriptedClient client(server.port);
    ASSERT_EQ(client.Connect(), "connectResponse");

    const ServerMessage first = client.ReceiveGameState();
    // Refers into the message, so "first" has to stay alive as long as "state" is used.
    const GameState& state = *first.gameState;
    EXPECT_EQ(state.clientNum, 1);
    EXPECT_EQ(Info_ValueForKey(state.configStrings.at(CS_SERVERINFO), "mapname"), "yard");
    EXPECT_THAT(state.configStrings.at(CS_SYSTEMINFO), HasSubstr("\\sv_paks\\"));
    EXPECT_FALSE(state.baselines.empty());
    EXPECT_EQ(state.baselines.count(0), 0u) << "the world has no baseline";
    EXPECT_TRUE(first.fragmented) << first.size;
    // Compares all 850 characters, so a fragment that is lost or put together in the wrong order
    // shows up here.
    EXPECT_EQ(Info_ValueForKey(state.configStrings.at(CS_SERVERINFO), "sv_hostname"), hostname);

    // The first move enters the world; from then on every snapshot is coded against the last acknowledged one.
    client.Send({}, 1);
    ServerMessage message = client.ReceiveSnapshot();
    // Nothing has been acknowledged yet, so the first snapshot stands on its own and names no
    // earlier one.
    EXPECT_EQ(message.snapshot->deltaNum, 0);
    EXPECT_EQ(message.snapshot->playerState.clientNum, 1);
    // The server may send more full snapshots before an acknowledgement reaches it, so moves go on
    // until one is a delta.
    for (int moveTime = 2; !message.snapshot->deltaNum && moveTime < 1000; moveTime++) {
        client.Send({}, moveTime);
        message = client.ReceiveSnapshot();
    }
    EXPECT_GT(message.snapshot->deltaNum, 0);
    EXPECT_EQ(message.snapshot->flags & 2, 0) << "not active";
    EXPECT_EQ(message.snapshot->entities.count(1), 0u) << "the viewer's own entity is never sent";
}

namespace {

/// Moves until the server has the client in the world.
ServerMessage EnterWorld(ScriptedClient& client, int& moveTime) {
    for (int tries = 0; tries < 100; tries++) {
        client.Send({}, ++moveTime);
        if (ServerMessage message = client.Receive(); message.snapshot && !(message.snapshot->flags & 2))
            return message;
    }
    throw std::runtime_error("not in the world");
}

// Compares only the beginning of a command, so "disconnect" also finds one with a reason after it.
// A message without commands gives false, which lets the waiting loops start with an empty
// message.
bool HasCommand(const ServerMessage& message, std::string_view text) {
    for (const auto& [number, command] : message.commands) {
        if (command.starts_with(text))
            return true;
    }
    return false;
}

} // namespace

TEST(Server, KeepsItsClientsAcrossAChangedPortARestartAndAMapChange) {
    YardServer server;
    ScriptedClient client(server.port);
    ASSERT_EQ(client.Connect(), "connectResponse");
    client.ReceiveGameState();
    int moveTime = 0;
    EnterWorld(client, moveTime);
    // The row has to start with slot 1. The numbers on both sides of the address vary from run to
    // run, so any digits will do there.
    EXPECT_THAT(server.engine.Run("status"),
                testing::ContainsRegex("\n  1     0 +[0-9]+ 127\\.0\\.0\\.1 +[0-9]+ +Tester\n"));

    // Its slot follows it to another port.
    client.ChangePort();
    EnterWorld(client, moveTime);

    // A restart keeps the game state; the client is told, and stays in the world.
    const int toggle = client.ReceiveSnapshot().snapshot->flags & 4;
    server.engine.Run("map_restart");
    ServerMessage message;
    for (int tries = 0; tries < 100 && !HasCommand(message, "map_restart"); tries++) {
        client.Send({}, ++moveTime);
        message = client.Receive();
    }
    EXPECT_TRUE(HasCommand(message, "map_restart"));
    // A restart flips bit 4 of the snapshot flags. The test compares with the value from before,
    // since neither state of the bit means "restarted" by itself.
    EXPECT_NE(EnterWorld(client, moveTime).snapshot->flags & 4, toggle);

    // A new map sends a new game state to the packets of the old level.
    const std::string oldId = Info_ValueForKey(client.State().configStrings.at(CS_SYSTEMINFO), "sv_serverid");
    // The same map is loaded again, so its name cannot tell the levels apart. Only the server id
    // in the system info can, and it is compared below.
    server.engine.Send("map yard");
    server.engine.WaitFor("-----------------------------------\n");
    client.ReceiveGameState();
    EXPECT_NE(Info_ValueForKey(client.State().configStrings.at(CS_SYSTEMINFO), "sv_serverid"), oldId);
    EnterWorld(client, moveTime);

    // The end of the server tells the client why.
    server.engine.Send("set sv_killserver 1");
    for (int tries = 0; tries < 100 && !HasCommand(message, "disconnect"); tries++)
        message = client.Receive();
    // The loop stops at the message that holds the disconnect, and the reason has to be in that
    // same message.
    EXPECT_TRUE(HasCommand(message, "print \"Server was killed.\""));
    EXPECT_TRUE(HasCommand(message, "disconnect"));
}

namespace {

/// Connects the player, and takes the game state once the game has heard of it.
void EnterGame(YardServer& server, ScriptedClient& player) {
    EXPECT_EQ(player.Connect(), "connectResponse");
    server.engine.WaitFor("is Tester^* from ");
    player.ReceiveGameState();
}

} // namespace

TEST(Server, SetsTheAddressThatTheGameReadsWhateverTheCaseOfTheClientsOwn) {
    YardServer server;
    // The connect and the later change carry four spellings of the key between them: IP, iP, Ip
    // and ip. Both ways in have to end with the address that the packets really came from.
    ScriptedClient player(server.port, "\\name\\Spoofer\\IP\\9.9.9.9\\iP\\8.8.8.8\\rate\\90000\\snaps\\40");
    EXPECT_EQ(player.Connect(), "connectResponse");
    EXPECT_THAT(server.engine.WaitFor("is Spoofer^* from "), testing::EndsWith("from 127.0.0.1"));

    player.ReceiveGameState();
    player.Send({"userinfo " + Cmd_QuoteString("\\Ip\\9.9.9.9\\name\\Spoofer\\ip\\8.8.8.8")});
    EXPECT_THAT(server.engine.WaitFor("is Spoofer^* from "), testing::EndsWith("from 127.0.0.1"));
    // Looks through the whole log, so the false address may not show up even for a moment between
    // the two lines above.
    EXPECT_THAT(server.engine.Log(), testing::Not(HasSubstr("from 9.9.9.9")));
}

TEST(Server, TheGameReadsTheRealAddressWhateverAUserinfoChangeEndsWith) {
    YardServer server;
    ScriptedClient player(server.port);
    EnterGame(server, player);
    // A key without a value at the end took the address that the engine put after it as its own.
    for (auto [userinfo, name] : {std::pair{"\\name\\Spoofer\\IP", "Spoofer"},
                                  {"\\name\\Ann\\", "Ann"},
                                  {"\\name\\Bea\\junk", "Bea"},
                                  {"\\name\\R2\\x\\ip\\9.9.9.9", "R2"}}) {
        player.Send({"userinfo " + Cmd_QuoteString(userinfo)});
        EXPECT_THAT(server.engine.WaitFor(Str::Format("is %s^* from", name)),
                    testing::EndsWith(Str::Format("Client 1 is %s^* from 127.0.0.1", name)));
    }
}

TEST(Server, TheEngineAndTheGameReadTheSameNameOfAUserinfoThatHasItTwice) {
    YardServer server;
    ScriptedClient player(server.port);
    EnterGame(server, player);
    player.Send({"userinfo " + Cmd_QuoteString("\\name\\Alice\\NAME\\Bob\\rate\\90000")});
    // The pattern leaves out the name, so that a wrong name fails the comparison instead of
    // keeping the wait from ending. This line is the game's reading, and the status below is the
    // engine's.
    EXPECT_THAT(server.engine.WaitFor("^* from 127.0.0.1"), HasSubstr(" is Alice^*"));
    EXPECT_THAT(server.engine.Run("status"), testing::AllOf(HasSubstr("Alice"), testing::Not(HasSubstr("Bob"))));
}

TEST(Server, APlayersNameCannotDriveTheTerminalOrTheLogFile) {
    YardServer server;
    // A hex escape takes in every hex digit after it. Each one here is followed by a bracket or a
    // backslash, and an edit has to keep it that way.
    ScriptedClient player(server.port, "\\name\\Mallory\x1B[2J\x1B]0;owned\x07\x7F\\rate\\90000\\snaps\\40");
    EXPECT_EQ(player.Connect(), "connectResponse");
    // The doubled backslashes are meant: the name is shown with the four visible characters \x1B
    // in place of the escape byte.
    constexpr std::string_view SHOWN = "Mallory\\x1B[2J\\x1B]0;owned\\x07\\x7F";
    EXPECT_THAT(server.engine.Run("status"), HasSubstr(SHOWN));
    // The engine ends before its log file is read, so the file has everything that it will ever
    // have.
    EXPECT_EQ(server.engine.Quit(), 0);

    // Where char is signed, bytes from 0x80 up are negative. The test for c >= 0 keeps them from
    // counting as control characters.
    const auto control = [](char c) { return (c >= 0 && c < ' ' && c != '\t' && c != '\n') || c == 0x7F; };
    for (const std::string& text : {server.engine.Log(), server.engine.Home().Read("torvex.log")}) {
        EXPECT_THAT(text, HasSubstr(SHOWN));
        EXPECT_EQ(std::ranges::count_if(text, control), 0);
    }
}

TEST(Server, TimesEachPacketWhileAskedTo) {
    YardServer server;
    server.engine.Run("set com_speeds 3");
    const UdpPeer browser(server.port);
    // The time is printed for a packet, so one is sent after the cvar is set.
    browser.SendOutOfBand("getinfo x");
    browser.ReceiveOutOfBand();
    EXPECT_THAT(server.engine.WaitFor("SV_PacketEvent time: "), MatchesRegex("SV_PacketEvent time: [0-9]+"));
}

TEST(Server, PrintsWhatItRunsOnlyWhileItRuns) {
    Engine engine;
    EXPECT_EQ(engine.Run("status"), "Server is not running.");
    // "status" exists without a server and says so itself, while "serverinfo" is not even a known
    // command until a server runs.
    EXPECT_EQ(engine.Run("serverinfo"), "Unknown command \"serverinfo\"");
    EXPECT_EQ(engine.Run("map nowhere"), "Can't find map nowhere");
    EXPECT_THAT(engine.Run("map"), HasSubstr("map <mapname> (layoutname)"));
}

TEST(Server, NamesNoMasterAndNoDownloadSiteByDefault) {
    // A host that nobody runs would be looked up at every heartbeat, and every downloading guest sent there first.
    Engine engine;
    // The reset makes the check one of the built-in defaults, whatever values the engine was
    // started with.
    engine.Run("reset sv_master1 sv_master2 sv_wwwBaseURL");
    for (const char* name : {"sv_master1", "sv_master2", "sv_wwwBaseURL"})
        EXPECT_EQ(engine.Get(name), "") << name;
}

TEST(Server, KeepsPrivateSlotsForThoseWhoKnowThePassword) {
    YardServer server({{"server.private", "0"},
                       {"sv_maxclients", "4"},
                       {"sv_privateClients", "2"},
                       {"sv_privatePassword", "secret"}});
    // Of the four slots, 0 and 1 are private. The engine's own player and the guest fill the
    // public slots 2 and 3, so the second client finds the server full. The member's password then
    // opens slot 0.
    ScriptedClient guest(server.port), second(server.port), member(server.port, "\\name\\Member\\password\\secret");
    EXPECT_EQ(guest.Connect(), "connectResponse");
    EXPECT_EQ(second.Connect(), "print\nServer is full.");
    EXPECT_EQ(member.Connect(), "connectResponse");
    server.engine.WaitFor("Client 3 connecting");
    server.engine.WaitFor("Client 0 connecting");

    UdpPeer browser(server.port);
    browser.SendOutOfBand("getinfo");
    const InfoMap info = InfoOf(browser.ReceiveOutOfBand());
    EXPECT_EQ(info.at("clients"), "3");
    // Four slots less two private ones, plus the private one in use, make 3. An unused private
    // slot is not advertised.
    EXPECT_EQ(info.at("sv_maxclients"), "3") << "the used private slot and the two public ones";
}

TEST(Server, CountsBotsApartFromPlayers) {
    YardServer server;
    server.engine.Run("game.bots 2");
    // The bots need frames to join before they can be counted.
    server.engine.WaitFrames(2);
    UdpPeer browser(server.port);
    browser.SendOutOfBand("getinfo");
    const InfoMap info = InfoOf(browser.ReceiveOutOfBand());
    EXPECT_EQ(info.at("bots"), "2");
    EXPECT_EQ(info.at("clients"), "1");
    // The status adds up what the info reply keeps apart: two bots and one player make 3.
    EXPECT_THAT(server.engine.Run("status"), HasSubstr("players:  3 / 20"));

    // The game may draw what its bots are up to.
    server.engine.Run("game.drawBots");
    server.engine.WaitFrames(3);
    // The engine would log this line for a call from the game that it does not know, so its
    // absence shows that the drawing calls are taken.
    EXPECT_THAT(server.engine.Log(), testing::Not(HasSubstr("Bad game system trap")));
}

TEST(Server, FreesTheSlotsOfClientsThatLeaveOrFallSilent) {
    // One second for each limit keeps the test short. The changes of state that the test waits for
    // are logged at debug level, so that level has to be on.
    YardServer server(
        {{"server.private", "0"}, {"sv_timeout", "1"}, {"sv_zombietime", "1"}, {"logs.level.server.net", "debug"}});
    // "Leaving" connects first and gets slot 1, the number in the line about the freed slot.
    // "Silent" sends nothing after its connect, so only the timeout can remove it.
    ScriptedClient leaving(server.port, "\\name\\Leaving"), silent(server.port, "\\name\\Silent");
    ASSERT_EQ(leaving.Connect(), "connectResponse");
    ASSERT_EQ(silent.Connect(), "connectResponse");
    leaving.ReceiveGameState();
    int moveTime = 0;
    EnterWorld(leaving, moveTime);

    leaving.Send({"disconnect"});
    server.engine.WaitFor("Going to CS_ZOMBIE for Leaving");
    server.engine.WaitFor("Going from CS_ZOMBIE to CS_FREE for client 1");
    server.engine.WaitFor("Going to CS_ZOMBIE for Silent");
    // "Silent" may still be a zombie at this point, because only its step into that state was
    // waited for. The count leaves zombies out.
    EXPECT_THAT(server.engine.Run("status"), HasSubstr("players:  1 / 20"));
}

TEST(Server, KeepsTheSlotsInUseWhenTheirCountIsLowered) {
    YardServer server;
    ScriptedClient first(server.port), second(server.port, "\\name\\Second");
    ASSERT_EQ(first.Connect(), "connectResponse");
    ASSERT_EQ(second.Connect(), "connectResponse");
    // Slot 2 has to be taken before the count is lowered, or fewer slots would be in use.
    server.engine.WaitFor("Client 2 connecting");

    // The map is loaded in the same line, and the new count is checked after that load. The
    // request for 0 slots ends at 3, because slots 0 to 2 are held by the engine's own player and
    // the two clients.
    server.engine.Send("set sv_maxclients 0; map yard");
    server.engine.WaitFor("-----------------------------------\n");
    EXPECT_EQ(server.engine.Get("sv_maxclients"), "3");
    EXPECT_THAT(server.engine.Run("status"), HasSubstr("players:  3 / 3"));
}

TEST(Server, BoundsItsSlotCountAtTheStart) {
    // Values out of range are moved to the nearest bound, not refused: 0 becomes 1 and 100 becomes
    // 64.
    for (auto [asked, got] : {std::pair{"0", "1"}, {"100", "64"}}) {
        YardServer server(std::map<std::string, std::string>{{"sv_maxclients", asked}});
        EXPECT_EQ(server.engine.Get("sv_maxclients"), got) << asked;
    }
}

TEST(Server, RepeatsItsCommandsUntilAcknowledgedAndDropsAClientThatLostOne) {
    YardServer server;
    ScriptedClient client(server.port);
    ASSERT_EQ(client.Connect(), "connectResponse");
    client.ReceiveGameState();
    int moveTime = 0;
    EnterWorld(client, moveTime);

    // A changed server info reaches the client as a reliable command, in every message until it is acknowledged.
    server.engine.Run("set sv_hostname Elsewhere");
    ServerMessage message;
    for (int tries = 0; tries < 100 && !HasCommand(message, "cs 0 "); tries++) {
        client.Send({}, ++moveTime);
        message = client.Receive();
    }
    ASSERT_TRUE(HasCommand(message, "cs 0 "));
    // The commands are ordered by number, so the last one is the newest.
    const int number = message.commands.rbegin()->first;
    for (int repeat = 0; repeat < 3; repeat++) {
        // Forgetting the command makes the client's next packet acknowledge only what came before
        // it, so the server has to send it again. Without this the repeats would stop after the
        // first round.
        client.ForgetCommandsFrom(number);
        client.Send({}, ++moveTime);
        message = client.Receive();
        EXPECT_EQ(message.commands.count(number), 1u) << "sent again";
    }
    // The client now acknowledges what it has received. Messages that were already on their way
    // may still carry the command, so the loop allows for some before it must be gone.
    for (int tries = 0; tries < 100 && message.commands.count(number); tries++) {
        client.Send({}, ++moveTime);
        message = client.Receive();
    }
    EXPECT_EQ(message.commands.count(number), 0u) << "not after the acknowledgement";

    // A gap in the client's commands ends the connection.
    client.LoseNextCommand();
    // The lost command has used up a number, so this one arrives one too high and the server
    // counts one missing.
    client.Send({"say hello"}, ++moveTime);
    server.engine.WaitFor("Client Tester lost 1 clientCommands");
    for (int tries = 0; tries < 100 && !HasCommand(message, "disconnect"); tries++)
        message = client.Receive();
    EXPECT_TRUE(HasCommand(message, "disconnect \"Lost reliable commands\""));
}

namespace {

/// The entities of one kind in a snapshot.
std::vector<entityState_t> OfType(const Snapshot& snapshot, Game::EntityType type) {
    std::vector<entityState_t> found;
    for (const auto& [number, state] : snapshot.entities) {
        if (state.eType == type)
            found.push_back(state);
    }
    return found;
}

/// Whether the orb of the passage behind the door, which circles near x 768, is in the snapshot.
bool SeesPassageOrb(const Snapshot& snapshot) {
    // The bound at 700 leaves the passage's orb room to circle around 768. An orb with a smaller x
    // does not count.
    const auto orbs = OfType(snapshot, Game::ET_ORB);
    return std::any_of(orbs.begin(), orbs.end(), [](const entityState_t& orb) { return orb.origin[0] > 700; });
}

} // namespace

TEST(Server, ShowsWhatIsBehindTheDoorWhileItIsOpen) {
    YardServer server;
    ScriptedClient client(server.port);
    ASSERT_EQ(client.Connect(), "connectResponse");
    client.ReceiveGameState();
    int moveTime = 0;
    // Copies the snapshot out, since the message that holds it ends with this statement.
    Snapshot snapshot = *EnterWorld(client, moveTime).snapshot;
    ASSERT_EQ(OfType(snapshot, Game::ET_DOOR).size(), 1u) << "the door stands in both areas";
    EXPECT_EQ(OfType(snapshot, Game::ET_DOOR)[0].origin[2], 0);
    EXPECT_FALSE(SeesPassageOrb(snapshot));

    // The game lifts the door, and the area behind it opens.
    server.engine.Run("game.door open");
    float lastHeight = 0;
    // The orb has to appear while the door is followed frame by frame. at(0) throws if the door
    // itself drops out of a snapshot on the way.
    for (int tries = 0; tries < 400 && !SeesPassageOrb(snapshot); tries++) {
        client.Send({}, ++moveTime);
        snapshot = *client.ReceiveSnapshot().snapshot;
        const float height = OfType(snapshot, Game::ET_DOOR).at(0).origin[2];
        EXPECT_GE(height, lastHeight) << "it rises";
        lastHeight = height;
    }
    EXPECT_TRUE(SeesPassageOrb(snapshot));
    EXPECT_GT(lastHeight, 0);

    server.engine.Run("game.door closed");
    for (int tries = 0; tries < 400 && SeesPassageOrb(snapshot); tries++) {
        client.Send({}, ++moveTime);
        snapshot = *client.ReceiveSnapshot().snapshot;
    }
    EXPECT_FALSE(SeesPassageOrb(snapshot));
    // This is the first snapshot without the orb, so the area closes only when the door is all the
    // way down, not while it is still sinking.
    EXPECT_EQ(OfType(snapshot, Game::ET_DOOR).at(0).origin[2], 0) << "shut again";
}

TEST(Server, AnswersFewQueriesOfAFloodFromOneNetworkAndPlaysOn) {
    // Senders outside the LAN exist only in a network of the test's own. The display starts outside it, where the
    // engine still reaches it through its socket file.
    UseVirtualDisplay();
    const PrivateNetwork network;
    // Both addresses go on the loopback device so that peers can send from them. They lie in
    // different networks, because the limit is counted per network.
    Shell("ip addr add 198.51.100.7/32 dev lo && ip addr add 203.0.113.9/32 dev lo");
    YardServer server;
    ScriptedClient player(server.port);
    ASSERT_EQ(player.Connect(), "connectResponse");
    player.ReceiveGameState();
    int moveTime = 0;
    const int before = EnterWorld(player, moveTime).snapshot->serverTime;

    const UdpPeer flood(server.port, "198.51.100.7"), other(server.port, "203.0.113.9");
    for (int n = 0; n < 200; n++)
        flood.SendOutOfBand("getinfo x");
    // The ping is answered in spite of the flood, so its reply marks the end of the answers to the
    // 200 queries.
    flood.SendOutOfBand("ping");
    int answers = 0;
    for (std::string reply = flood.ReceiveOutOfBand(); reply != "ack\n"; reply = flood.ReceiveOutOfBand())
        answers += reply.starts_with("infoResponse\n");
    EXPECT_EQ(answers, 5) << "five in two seconds from one network";
    // The notice comes at most once a second, counted from the server's start.
    const std::string notice = "Possible DRDoS attack to address 198.51.100.7, ignoring";
    // One more query per frame keeps the limit exceeded until the server is free to print its
    // notice again.
    for (int frames = 0; frames < 1000 && server.engine.Log().find(notice) == std::string::npos; frames++) {
        flood.SendOutOfBand("getinfo x");
        server.engine.WaitFrames(1);
    }
    EXPECT_THAT(server.engine.Log(), HasSubstr(notice));

    other.SendOutOfBand("getinfo y");
    EXPECT_THAT(other.ReceiveOutOfBand(), StartsWith("infoResponse\n")) << "another network is answered";

    // The game went on meanwhile.
    int after = before;
    // Server time is in milliseconds. It has to pass the value from before the flood by more than
    // a second, so a server that stalled would fail.
    for (int tries = 0; tries < 1000 && after <= before + 1000; tries++) {
        player.Send({}, ++moveTime);
        after = player.ReceiveSnapshot().snapshot->serverTime;
    }
    EXPECT_GT(after, before + 1000);
}

TEST(Server, KeepsADownloadingClientOutOfTheWorldAtARestart) {
    YardServer server;
    ScriptedClient client(server.port);
    ASSERT_EQ(client.Connect(), "connectResponse");
    client.ReceiveGameState();
    std::string pak;
    for (const auto& entry : std::filesystem::directory_iterator(BuildPath("pkg"))) {
        if (entry.path().filename().string().starts_with("map-yard_"))
            pak = entry.path().filename().string();
    }
    client.Send({"download " + pak});
    // The download has to be under way before the restart, or the client would be treated like any
    // other that has the map.
    server.engine.WaitFor("beginning \"" + pak + "\"");

    // It cannot read snapshots of the level until it has the pak, so it stays where it was.
    server.engine.Run("map_restart");
    // The download records show that messages kept coming. Without that count, a server that had
    // gone quiet would also pass the check for missing snapshots.
    int downloads = 0;
    for (int tries = 0; tries < 30; tries++) {
        client.Send();
        const ServerMessage message = client.Receive();
        EXPECT_FALSE(message.snapshot) << tries;
        downloads += message.downloadRecords;
    }
    EXPECT_GT(downloads, 0);
}

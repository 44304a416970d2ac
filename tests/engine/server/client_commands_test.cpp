#include <gtest/gtest.h>

#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/network/delta.h"
#include "engine/server/cvars.h"
#include "engine/server/server.h"
#include "engine/server/state.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"

namespace {

constexpr netadr_t PLAYER{.type = NETADR_IP, .ip = {192, 0, 2, 7}, .port = 27960};
constexpr int QPORT = 1234;

/// A level that is still loading, so that commands which pass stay with the engine, and one remote player in it.
struct ClientCommands : testing::Test {
    Testing::CvarGuard cvars;

    ClientCommands() {
        SV_Setup();
        Com_RegisterFrameCvars();
        Cvar::SetValue("net_enabled", "0");
        Cvar::SetValueForce("cl_running", "0");
        Cvar::SetValue("sv_floodProtect", "1");
        Cvar::SetValue("logs.level.server.net", "debug");
        svs.clients = std::vector<client_t>(1);
        svs.time = 10'000;
        sv.state = SS_LOADING;
        client().state = CS_ACTIVE;
        client().name = "Tester";
        Netchan_Setup(client().netchan, NETSRC_SERVER, PLAYER, QPORT);
    }
    ~ClientCommands() override {
        svs = serverStatic_t();
        sv = serverLevel_t();
    }

    client_t& client() { return svs.clients[0]; }

    /// One packet of the channel with one reliable command.
    void Send(int commandNumber, std::string_view text) { Packet(0, commandNumber, text); }

    /// One packet of the channel that acknowledges a server message, with a reliable command unless its number is 0.
    void Packet(int acknowledged, int commandNumber = 0, std::string_view text = "") {
        MessageBuffer msg;
        MSG_WriteLong(msg, sv.serverId);
        MSG_WriteLong(msg, acknowledged);
        MSG_WriteLong(msg, 0);
        if (commandNumber) {
            MSG_WriteByte(msg, clc_clientCommand);
            MSG_WriteLong(msg, commandNumber);
            MSG_WriteString(msg, text);
        }
        MSG_WriteByte(msg, clc_EOF);
        Bytes packet(6);
        std::memcpy(packet.data(), &sequence, 4);
        const int16_t qport = QPORT;
        std::memcpy(packet.data() + 4, &qport, 2);
        packet.insert(packet.end(), msg.Content().begin(), msg.Content().end());
        sequence++;
        MessageBuffer received(packet);
        SV_PacketEvent(PLAYER, received);
    }

    int sequence = 1;
    Testing::LogCapture log;
};

} // namespace

TEST_F(ClientCommands, FloodProtectionRefusesAllButExemptCommandsWithinTheInterval) {
    struct Step {
        int time, number;
        const char* text;
        bool refused;
    };
    for (const Step& step : {Step{10'000, 1, "say one", false},
                             {10'500, 2, "say two", true},
                             {10'500, 3, "teamvote yes", false},
                             {10'600, 4, "score", false},
                             {10'799, 5, "say three", true},
                             {10'800, 6, "say four", false},
                             {10'900, 7, "FORCETAPOUT", false}}) {
        svs.time = step.time;
        log.Clear();
        Send(step.number, step.text);
        EXPECT_EQ(log.Contains("client text ignored for Tester^*: "), step.refused) << step.text;
        EXPECT_EQ(client().clientCommandSequence, step.number) << "a refused command counts as executed";
    }

    // A command that came before is not run again, and logs nothing.
    log.Clear();
    Send(7, "say again");
    EXPECT_EQ(log.Text(), "");

    // Nor does protection hold for a client that is not yet in the game, or while a local client plays.
    for (auto [state, running] : {std::pair{CS_PRIMED, "0"}, {CS_ACTIVE, "1"}}) {
        client().state = state;
        Cvar::SetValueForce("cl_running", running);
        Send(client().clientCommandSequence + 1, "say first");
        Send(client().clientCommandSequence + 1, "say second");
        EXPECT_FALSE(log.Contains("client text ignored")) << state << " " << running;
    }
}

TEST_F(ClientCommands, AGameStateLostAfterDownloadsIsSentAgain) {
    // The client has fetched its paks and asks for the game state anew.
    client().state = CS_PRIMED;
    Send(1, "donedl");
    const int first = client().gamestateMessage;
    ASSERT_GE(first, 0);

    // What it sends at once on entering the map acknowledges no more than the game state, or just after it.
    Packet(first);
    Packet(first + 1);
    EXPECT_EQ(client().gamestateMessage, first);

    // While a pak is fetched, its packets carry no moves either.
    svs.time += 1000;
    Send(2, "download a_1.0_0000000a.tvx");
    svs.time += 1000;
    Packet(first + 1);
    EXPECT_EQ(client().gamestateMessage, first);

    // Later messages acknowledged, still without moves, for half a second: it never got the game state.
    Send(3, "stopdl");
    Packet(first + 1);
    svs.time += 499;
    Packet(first + 1);
    EXPECT_EQ(client().gamestateMessage, first);
    svs.time += 1;
    Packet(first + 1);
    EXPECT_GT(client().gamestateMessage, first);
    EXPECT_TRUE(log.Contains("Tester^*: dropped gamestate, resending"));
}

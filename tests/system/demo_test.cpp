#include <gmock/gmock.h>

#include "common/bytes.h"
#include "system/harness/engine.h"
#include "system/harness/scripted_client.h"

using namespace Testing;

namespace {

/// What a player of the sample map received, as demo records: the game state, and snapshots from the first that
/// stands on its own.
std::string RecordYard(uint16_t port) {
    ScriptedClient client(port);
    EXPECT_EQ(client.Connect(), "connectResponse");
    ByteWriter demo;
    auto keep = [&](const ServerMessage& message) {
        demo.Write(static_cast<int32_t>(message.sequence), static_cast<int32_t>(message.content.size()));
        demo.Append(message.content);
    };
    keep(client.ReceiveGameState());
    int moveTime = 0, kept = 0;
    for (int tries = 0; tries < 100 && kept < 5; tries++) {
        client.Send({}, ++moveTime);
        const ServerMessage message = client.Receive();
        if (message.snapshot && (kept > 0 || message.snapshot->deltaNum <= 0)) {
            keep(message);
            kept++;
        }
    }
    EXPECT_EQ(kept, 5);
    return std::string(AsText(demo.View()));
}

} // namespace

TEST(Demo, PlaysWhileHostingOnceTheServerHasStopped) {
    Engine engine({.arguments = {"+map", "yard"}});
    engine.WaitFor("-----------------------------------\n");
    const std::string records = RecordYard(static_cast<uint16_t>(std::stoi(engine.Get("net_currentPort"))));
    const std::string endMark(8, '\xff');
    engine.Home().Write("demos/yard.dm_86", records + endMark);
    engine.Home().Write("demos/cut.dm_86", records.substr(0, records.size() - 3));

    engine.Send("demo_play yard");
    // The server goes first, and the demo's game state loads the map's pak anew.
    engine.WaitFor("----- Server Shutdown -----");
    engine.WaitFor("map-yard_");
    engine.WaitFor("Demo completed");
    engine.Send("demo_play cut");
    engine.WaitFor("Demo file was truncated.");
    engine.WaitFor("Demo completed");
    EXPECT_EQ(engine.Get("com_errorMessage"), "");
    EXPECT_EQ(engine.Get("sv_running"), "0");
    EXPECT_THAT(engine.Log(), testing::Not(testing::HasSubstr("missing paks")));

    engine.Send("demo_play absent");
    engine.WaitFor("couldn't open demos/absent.dm_86");
}

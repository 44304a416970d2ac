#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/server_message.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/network/delta.h"
#include "engine/network/packet.h"
#include "engine/server/collision/collision_map.h"
#include "engine/server/cvars.h"
#include "engine/server/game_data.h"
#include "engine/server/messages.h"
#include "engine/server/state.h"
#include "standin/content/map_builder.h"

namespace {

/// How many snapshots back each client acknowledges: those of one base lie between those of others, so that a delta
/// kept for one base is asked for again after one for another base, and the lags differ in more ways than deltas are
/// kept, so that one is replaced and then asked for again.
constexpr std::array LAGS = {1, 2, 1, 3, 2, 6, 5, 1};
constexpr int CLIENTS = LAGS.size();
constexpr int MOVER = CLIENTS, STILL = CLIENTS + 1;

/// One room with a moving entity, one that stands still, and players who do not see each other; one of them is heard
/// through the loopback by the client's parser.
struct Acknowledged : testing::Test {
    Acknowledged() : region(GameDataSize(sizeof(sharedEntity_t), sizeof(OpaquePlayerState), CLIENTS)) {
        Content::MapBuilder map;
        map.rooms = {{{{-256, -256, 0}, {256, 256, 128}}, 0}};
        map.sees = [](int, int) { return true; };
        cm = CM_ParseMap("room", map.Write(), "");
        CM_FloodAreaConnections();
        SV_Setup();
        Com_RegisterFrameCvars();
        Cvar::SetValue("net_enabled", "0");
        MSG_InitNetcodeTables({{"commandTime", 112, 32}}, sizeof(OpaquePlayerState));
    }
    ~Acknowledged() override {
        gameData.Clear();
        CM_ClearMap();
        svs = serverStatic_t();
        sv = serverLevel_t();
    }

    void Start(int watched) {
        svs = serverStatic_t();
        sv = serverLevel_t();
        svs.clients = std::vector<client_t>(CLIENTS);
        svs.snapshotEntityRing.assign(2048 * CLIENTS, entityState_t{});
        sv.state = SS_GAME;
        sv.lastSnapshot.assign(MAX_GENTITIES, 0);
        sv.baselines.assign(MAX_GENTITIES, entityState_t{});
        gameData.Locate(region, CLIENTS + 2, sizeof(sharedEntity_t), sizeof(OpaquePlayerState), CLIENTS);
        for (int n = 0; n < CLIENTS; n++) {
            client_t& client = svs.clients[n];
            client.state = CS_ACTIVE;
            client.hasEntity = true;
            const netadr_t far{.type = NETADR_IP, .ip = {192, 0, 2, 1}};
            Netchan_Setup(client.netchan, NETSRC_SERVER, n == watched ? netadr_t{.type = NETADR_LOOPBACK} : far, n);
            auto& player = *reinterpret_cast<OpaquePlayerState*>(gameData.Client(n, sizeof(OpaquePlayerState)).data());
            player = {.origin = {0, 0, 32}, .clientNum = n};
        }
        CL_ClearConnection();
        CL_ClearState();
        Netchan_Setup(clc.netchan, NETSRC_CLIENT, {.type = NETADR_LOOPBACK}, 0);
        Place(STILL, {-100, 0, 32});
    }

    sharedEntity_t& Place(int n, Vec3 origin) {
        auto& entity = *reinterpret_cast<sharedEntity_t*>(gameData.Entity(n).data());
        entity.state.number = n;
        entity.state.origin = origin;
        entity.placement = {.linked = 1, .clusterCount = 1, .clusters = {0}, .area = 0, .secondArea = -1};
        return entity;
    }

    /// It steps along, and sideways every other frame, so that its deltas from different bases change different fields.
    static Vec3 Moved(int frame) { return {frame * 8.0f, frame / 2 * 4.0f, 32}; }
    /// On each frame it also counts one of six fields up, in turn, so that each lag finds other fields changed.
    static int& Counted(entityState_t& state, int frame) {
        int* const fields[] = {&state.time, &state.time2, &state.frame, &state.generic1, &state.misc, &state.weapon};
        return *fields[frame % std::size(fields)];
    }
    static entityState_t Mover(int frame) {
        entityState_t state{.number = MOVER, .origin = Moved(frame)};
        for (int f = 1; f <= frame; f++)
            Counted(state, f)++;
        return state;
    }

    /// Every client is sent a snapshot of one frame, and the watched one reads it.
    void SendFrame(int frame) {
        sv.time += 50;
        Place(MOVER, Moved(frame)).state = Mover(frame);
        const SnapshotFrame shared;
        for (int n = 0; n < CLIENTS; n++) {
            client_t& client = svs.clients[n];
            client.deltaFrom = client.netchan.outgoingSequence - LAGS[n];
            SV_SendClientSnapshot(client);
        }
        Sys::PacketEvent packet;
        while (NET_GetLoopPacket(NETSRC_CLIENT, packet)) {
            if (Netchan_Process(clc.netchan, packet.message)) {
                std::memcpy(&clc.serverMessageSequence, packet.message.data, sizeof(int32_t));
                CL_ParseServerMessage(packet.message);
            }
        }
    }

    std::vector<std::byte> region;
};

} // namespace

TEST_F(Acknowledged, CodeEachClientAgainstTheSnapshotThatItAcknowledged) {
    for (int watched = 0; watched < CLIENTS; watched++) {
        Start(watched);
        for (int frame = 1; frame <= 10; frame++) {
            SendFrame(frame);
            const clSnapshot_t& snap = cl.snap;
            ASSERT_TRUE(snap.valid) << watched << " " << frame;
            EXPECT_EQ(snap.messageNum, svs.clients[watched].netchan.outgoingSequence - 1);
            if (frame <= LAGS[watched])
                continue;
            EXPECT_EQ(snap.deltaNum, snap.messageNum - LAGS[watched]);
            ASSERT_EQ(snap.entities.size(), 2u) << watched << " " << frame;
            const entityState_t mover = Mover(frame);
            EXPECT_EQ(std::memcmp(&snap.entities[0], &mover, sizeof(mover)), 0) << watched << " " << frame;
            EXPECT_EQ(snap.entities[1].origin, Vec3(-100, 0, 32)) << watched << " " << frame;
        }
    }
}

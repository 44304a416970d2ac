#include "engine/core/cvar_registry.h"
#include "engine/network/config.h"
#include "engine/network/delta.h"
#include "engine/network/open_sockets.h"
#include "engine/network/socket_address.h"
#include "engine/server/collision/collision_map.h"
#include "engine/server/cvars.h"
#include "engine/server/game_data.h"
#include "engine/server/messages.h"
#include "engine/server/state.h"
#include "harness/bench.h"
#include "standin/content/map_builder.h"

namespace {

constexpr int ROOMS = 10;
constexpr int ROOM_WIDTH = 256;
constexpr int MOVERS = 1000;
constexpr int FRAMES = 20;

/// A row of rooms that each see only themselves, a hundred moving entities in each, and `clients` players spread
/// over them, so that each sees about a hundred entities.
struct Level {
    explicit Level(int clients) : region(GameDataSize(sizeof(sharedEntity_t), sizeof(OpaquePlayerState), clients)) {
        Content::MapBuilder map;
        for (int room = 0; room < ROOMS; room++)
            map.rooms.push_back({{{room * ROOM_WIDTH, -128, 0}, {(room + 1) * ROOM_WIDTH, 128, 128}}, 0});
        map.sees = [](int from, int to) { return from == to; };
        cm = CM_ParseMap("row", map.Write(), "");
        CM_FloodAreaConnections();

        SV_Setup();
        MSG_InitNetcodeTables({{"commandTime", 112, 32}, {"x", 0, 0}, {"y", 4, 0}, {"z", 8, 0}},
                              sizeof(OpaquePlayerState));
        svs = serverStatic_t();
        sv = serverLevel_t();
        svs.clients = std::vector<client_t>(clients);
        svs.snapshotEntityRing.assign(clients * 2048, entityState_t{});
        sv.state = SS_GAME;
        sv.lastSnapshot.assign(MAX_GENTITIES, 0);
        sv.baselines.assign(MAX_GENTITIES, entityState_t{});
        gameData.Locate(region, clients + MOVERS, sizeof(sharedEntity_t), sizeof(OpaquePlayerState), clients);

        for (int n = 0; n < clients; n++) {
            client_t& client = svs.clients[n];
            client.state = CS_ACTIVE;
            client.hasEntity = true;
            client.rate = 90000;
            Netchan_Setup(client.netchan, NETSRC_SERVER, openSockets.ip_socket.address, n);
            auto& player = *reinterpret_cast<OpaquePlayerState*>(gameData.Client(n, sizeof(OpaquePlayerState)).data());
            player.clientNum = n;
            player.origin = {(n % ROOMS + 0.5f) * ROOM_WIDTH, 0, 32};
        }
        Move();
    }

    /// The game's share: every mover steps along.
    void Move() {
        frame++;
        for (int i = 0; i < MOVERS; i++) {
            auto& entity =
                *reinterpret_cast<sharedEntity_t*>(gameData.Entity(static_cast<int>(svs.clients.size()) + i).data());
            const int room = i % ROOMS;
            entity.state.origin = {room * ROOM_WIDTH + 8 + (i * 7 + frame) % (ROOM_WIDTH - 16), (i % 50) * 4 - 100.0f,
                                   32};
            entity.placement = {.linked = 1, .clusterCount = 1, .clusters = {room}, .area = 0, .secondArea = -1};
        }
    }

    /// The engine's share of a number of frames: a delta snapshot for every client.
    double SendFrames() {
        double seconds = 0;
        for (int f = 0; f < FRAMES; f++) {
            Move();
            seconds += Bench::Time([this] {
                for (client_t& client : svs.clients) {
                    client.deltaFrom = client.netchan.outgoingSequence - 1;
                    SV_SendClientSnapshot(client);
                    sent.push_back(client.snapshots[(client.netchan.outgoingSequence - 1) % PACKET_BACKUP].messageSize);
                }
            });
        }
        return seconds;
    }

    std::vector<std::byte> region;
    std::vector<int> sent;
    int frame = 0;
};

void OpenSockets() {
    Cvar::SetValue("net_ip", "127.0.0.1");
    Cvar::SetValue("net_enabled", "1");
    NET_Config(true);
}

const Bench::Case frame("server-frame", 10, [] {
    OpenSockets();
    Level level(64);
    level.SendFrames();
    const client_t& last = svs.clients.back();
    const int seen = last.snapshots[(last.netchan.outgoingSequence - 1) % PACKET_BACKUP].entityCount;
    Bench::Check(seen == MOVERS / ROOMS, "a client does not see the hundred entities of its room");
    const std::vector<int> sizes = level.sent;

    // The same datagrams through bare sendto, cut where the channel cuts them.
    const int fd = openSockets.ip_socket.fd.Get();
    const SocketAddress to(openSockets.ip_socket.address);
    const Bytes payload(MAX_MSGLEN);
    auto bare = [&] {
        for (int size : std::span(sizes).last(64 * FRAMES)) {
            for (int start = 0; start <= size; start += FRAGMENT_SIZE)
                sendto(fd, payload.data(), std::min(size - start, FRAGMENT_SIZE) + 8, 0, &to.any, to.size);
        }
    };
    return Bench::CompareMeasured([&] { return level.SendFrames(); }, [&] { return Bench::Time(bare); });
});

const Bench::Case growth("server-growth", 1.3, [] {
    OpenSockets();
    return Bench::CompareMeasured([] { return Level(64).SendFrames() / 64; }, [] { return Level(8).SendFrames() / 8; });
});

} // namespace

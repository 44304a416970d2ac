#include <sys/socket.h>

#include <algorithm>

#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/server_message.h"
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

constexpr int CLIENTS_PER_ROOM = 8;
constexpr int MOVERS_PER_ROOM = 125;
constexpr int ROOM_WIDTH = 256;
constexpr int FRAMES = 20;
constexpr int FRAME_MSEC = 50;
/// Frames sent before any is timed or checked, so that every client has acknowledged one.
constexpr int FIRST_FRAMES = 6;
/// The client whose messages are read back, as its own program would.
constexpr int WATCHED = 0;

/// How many messages back the newest one lies that a client has acknowledged when a frame is sent: one, and its round
/// trip in whole frames, since an acknowledgement comes back with the client's next packet. Each client has a round
/// trip of its own and a line that jitters, so that the lags spread over 1 to 4 as those of real clients do.
int AcknowledgementLag(int client, int frame) {
    const int roundTrip = 20 + client * 53 % 120;
    const int jitter = (client * 31 + frame * 17) % 29;
    return 1 + (roundTrip + jitter) / FRAME_MSEC;
}

/// The client's side of the watched slot: a socket of its own, and the engine's parser of server messages.
struct Watcher {
    Watcher() : socket(OpenSocket()) {
        CL_ClearConnection();
        CL_ClearState();
        Netchan_Setup(clc.netchan, NETSRC_CLIENT, openSockets.ip_socket.address, 0);
    }

    static UdpSocket OpenSocket() {
        auto socket = NET_IPSocket("127.0.0.1", 0);
        Bench::Check(static_cast<bool>(socket), "no socket for the watched client");
        return *std::move(socket);
    }

    /// Reads every datagram that has come, as the client does.
    void Receive() {
        for (ssize_t size; (size = recv(socket.fd.Get(), packet.storage.data(), packet.storage.size(), 0)) >= 0;) {
            packet.Assign(std::span(packet.storage).first(size));
            if (Netchan_Process(clc.netchan, packet)) {
                std::memcpy(&clc.serverMessageSequence, packet.data, sizeof(int32_t));
                CL_ParseServerMessage(packet);
            }
        }
    }

    UdpSocket socket;
    MessageBuffer packet;
};

/// Rooms in a row that each see only themselves, each with `CLIENTS_PER_ROOM` players and `MOVERS_PER_ROOM` moving
/// entities, so that a client sees as much at any size of the server: the other players of its room and its movers.
struct Level {
    explicit Level(int clients)
        : rooms(clients / CLIENTS_PER_ROOM),
          movers(rooms * MOVERS_PER_ROOM),
          region(GameDataSize(sizeof(sharedEntity_t), sizeof(OpaquePlayerState), clients)) {
        Content::MapBuilder map;
        for (int room = 0; room < rooms; room++)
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
        gameData.Locate(region, clients + movers, sizeof(sharedEntity_t), sizeof(OpaquePlayerState), clients);

        for (int n = 0; n < clients; n++) {
            client_t& client = svs.clients[n];
            client.state = CS_ACTIVE;
            client.hasEntity = true;
            client.rate = 90000;
            client.snapshotInterval = FRAME_MSEC;
            const netadr_t& to = n == WATCHED ? watcher.socket.address : openSockets.ip_socket.address;
            Netchan_Setup(client.netchan, NETSRC_SERVER, to, n);
            Player(n).clientNum = n;
        }
        for (int f = 0; f < FIRST_FRAMES; f++)
            SendFrame();
    }

    OpaquePlayerState& Player(int n) {
        return *reinterpret_cast<OpaquePlayerState*>(gameData.Client(n, sizeof(OpaquePlayerState)).data());
    }
    sharedEntity_t& Entity(int n) { return *reinterpret_cast<sharedEntity_t*>(gameData.Entity(n).data()); }
    int Clients() const { return static_cast<int>(svs.clients.size()); }
    int RoomOfPlayer(int n) const { return n / CLIENTS_PER_ROOM; }
    int RoomOfMover(int n) const { return (n - Clients()) % rooms; }

    /// The game's share of a frame: players and movers step along, each in its room.
    void Move() {
        frame++;
        sv.time += FRAME_MSEC;
        svs.time += FRAME_MSEC;
        for (int n = 0; n < Clients(); n++) {
            const int room = RoomOfPlayer(n);
            OpaquePlayerState& player = Player(n);
            player.commandTime = sv.time;
            player.origin = {room * ROOM_WIDTH + 16 + (n * 37 + frame * 5) % (ROOM_WIDTH - 32),
                             (n % CLIENTS_PER_ROOM) * 24 - 96.0f, 32};
            Place(n, player.origin, room);
        }
        for (int n = Clients(); n < Clients() + movers; n++) {
            const int room = RoomOfMover(n);
            Place(n, {room * ROOM_WIDTH + 8 + (n * 7 + frame) % (ROOM_WIDTH - 16), (n % 50) * 4 - 100.0f, 32}, room);
        }
    }

    void Place(int n, Vec3 origin, int room) {
        sharedEntity_t& entity = Entity(n);
        entity.state.number = n;
        entity.state.origin = origin;
        entity.placement = {.linked = 1, .clusterCount = 1, .clusters = {room}, .area = 0, .secondArea = -1};
    }

    /// What the clients' last packets acknowledged.
    void Acknowledge() {
        for (int n = 0; n < Clients(); n++) {
            client_t& client = svs.clients[n];
            client.deltaFrom = client.netchan.outgoingSequence - AcknowledgementLag(n, frame);
        }
    }

    /// One frame, of which the engine's share is timed; then the watched client reads what it was sent.
    double SendFrame() {
        Move();
        Acknowledge();
        const double seconds = Bench::Time([] { SV_SendDueMessages(); });
        for (const client_t& client : svs.clients)
            sent.push_back(client.snapshots[(client.netchan.outgoingSequence - 1) % PACKET_BACKUP].messageSize);
        watcher.Receive();
        if (frame > FIRST_FRAMES)
            Bench::Check(WatcherSeesTheGame(), "the watched client did not read what the game has");
        return seconds;
    }

    double SendFrames(int frames = FRAMES) {
        double seconds = 0;
        for (int f = 0; f < frames; f++)
            seconds += SendFrame();
        return seconds;
    }

    /// The seconds of one client's snapshot, over frames that send as many snapshots at any size, so that both sizes
    /// are timed as long and a busy machine interrupts them alike.
    static double PerSnapshot(int clients) {
        const int frames = FRAMES * 64 / clients;
        return Level(clients).SendFrames(frames) / (frames * clients);
    }

    /// Whether the watched client's latest snapshot is this frame's, coded against the one that it acknowledged, and
    /// holds its own player and exactly the entities of its room where the game has them.
    bool WatcherSeesTheGame() {
        const clSnapshot_t& snap = cl.snap;
        const int sequence = svs.clients[WATCHED].netchan.outgoingSequence - 1;
        if (!snap.valid || snap.messageNum != sequence || snap.serverTime != sv.time ||
            snap.deltaNum != sequence - AcknowledgementLag(WATCHED, frame) || snap.ps.origin != Player(WATCHED).origin)
            return false;
        std::vector<int> expected;
        for (int n = 0; n < Clients() + movers; n++) {
            const bool inRoom =
                n < Clients() ? RoomOfPlayer(n) == RoomOfPlayer(WATCHED) : RoomOfMover(n) == RoomOfPlayer(WATCHED);
            if (inRoom && n != WATCHED)
                expected.push_back(n);
        }
        return std::ranges::equal(snap.entities, expected, [&](const entityState_t& state, int n) {
            return state.number == n && state.origin == Entity(n).state.origin;
        });
    }

    int rooms;
    int movers;
    std::vector<std::byte> region;
    Watcher watcher;
    std::vector<int> sent;
    int frame = 0;
};

void OpenSockets() {
    Cvar::SetValue("net_ip", "127.0.0.1");
    Cvar::SetValue("net_enabled", "1");
    NET_Config(true);
}

const Bench::Case frame("server-frame", 4.5, [] {
    OpenSockets();
    Level level(64);
    level.SendFrames();
    const std::vector<int> sizes(level.sent.end() - 64 * FRAMES, level.sent.end());

    // The same datagrams through bare sendto, cut where the channel cuts them.
    const int fd = openSockets.ip_socket.fd.Get();
    const SocketAddress to(openSockets.ip_socket.address);
    const Bytes payload(MAX_MSGLEN);
    auto bare = [&] {
        for (int size : sizes) {
            for (int start = 0; start <= size; start += FRAGMENT_SIZE)
                sendto(fd, payload.data(), std::min(size - start, FRAGMENT_SIZE) + 8, 0, &to.any, to.size);
        }
    };
    return Bench::CompareMeasured([&] { return level.SendFrames(); }, [&] { return Bench::Time(bare); });
});

const Bench::Case growth("server-growth", 1.2, [] {
    OpenSockets();
    return Bench::CompareMeasured([] { return Level::PerSnapshot(64); }, [] { return Level::PerSnapshot(8); });
});

} // namespace

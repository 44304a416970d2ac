#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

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
/// The clients whose messages are read back, as their own programs would. They acknowledge 2 to 3 and 3 to 4 frames
/// back, so that a delta kept for one base and sent against another shows in what they read.
constexpr std::array WATCHED = {1, 2};

/// How many messages back the newest one lies that a client has acknowledged when a frame is sent: one, and its round
/// trip in whole frames, since an acknowledgement comes back with the client's next packet. Each client has a round
/// trip of its own and a line that jitters, so that the lags spread over 1 to 4 as those of real clients do.
int AcknowledgementLag(int client, int frame) {
    const int roundTrip = 20 + client * 53 % 120;
    const int jitter = (client * 31 + frame * 17) % 29;
    return 1 + (roundTrip + jitter) / FRAME_MSEC;
}

/// Takes every datagram that is waiting at a socket, and adds the size of each to `sizes`.
void Drain(int fd, std::vector<int>* sizes = nullptr) {
    static std::array<std::byte, MAX_MSGLEN> buffer;
    for (ssize_t size; (size = recv(fd, buffer.data(), buffer.size(), 0)) >= 0;) {
        if (sizes)
            sizes->push_back(static_cast<int>(size));
    }
}

/// The client's side of a watched slot: a socket of its own, and the engine's parser of server messages with a state of
/// its own, which it takes in to read and gives back after.
struct Watcher {
    explicit Watcher(int slot) : slot(slot), socket(OpenSocket()) {
        CL_ClearConnection();
        CL_ClearState();
        Netchan_Setup(clc.netchan, NETSRC_CLIENT, openSockets.ip_socket.address, 0);
        Swap();
    }

    static UdpSocket OpenSocket() {
        auto socket = NET_IPSocket("127.0.0.1", 0);
        Bench::Check(static_cast<bool>(socket), "no socket for a watched client");
        return *std::move(socket);
    }

    /// Exchanges the client's state with its own, through a spare on the heap since the state is large.
    void Swap() {
        static const auto spare = std::make_unique<std::pair<clientActive_t, clientConnection_t>>();
        spare->first = std::move(cl), spare->second = std::move(clc);
        cl = std::move(own->first), clc = std::move(own->second);
        own->first = std::move(spare->first), own->second = std::move(spare->second);
    }

    /// Reads every datagram that has come, as the client does, and leaves the client's state in place to be looked at.
    /// Adds the size of each to `sizes`.
    void Receive(std::vector<int>& sizes) {
        Swap();
        for (ssize_t size; (size = recv(socket.fd.Get(), packet.storage.data(), packet.storage.size(), 0)) >= 0;) {
            sizes.push_back(static_cast<int>(size));
            packet.Assign(std::span(packet.storage).first(size));
            if (Netchan_Process(clc.netchan, packet)) {
                std::memcpy(&clc.serverMessageSequence, packet.data, sizeof(int32_t));
                CL_ParseServerMessage(packet);
            }
        }
    }

    int slot;
    UdpSocket socket;
    MessageBuffer packet;
    std::unique_ptr<std::pair<clientActive_t, clientConnection_t>> own =
        std::make_unique<std::pair<clientActive_t, clientConnection_t>>();
};

/// Rooms in a row that each see only themselves, each with `CLIENTS_PER_ROOM` players and `MOVERS_PER_ROOM` moving
/// entities, so that a client sees as much at any size of the server: the other players of its room and its movers.
struct Level {
    explicit Level(int clients)
        : rooms(clients / CLIENTS_PER_ROOM),
          movers(rooms * MOVERS_PER_ROOM),
          region(GameDataSize(sizeof(sharedEntity_t), sizeof(OpaquePlayerState), clients)) {
        for (int slot : WATCHED)
            watchers.push_back(std::make_unique<Watcher>(slot));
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
            const auto watcher = std::ranges::find(watchers, n, [](const auto& w) { return w->slot; });
            const netadr_t& to = watcher != watchers.end() ? (*watcher)->socket.address : openSockets.ip_socket.address;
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

    /// The game's share of a frame: players and movers step along, each in its room, and players sideways every other
    /// frame, so that the delta of a player from bases of different ages changes different fields. Movers keep their
    /// line, which keeps most messages whole rather than in fragments.
    void Move() {
        frame++;
        sv.time += FRAME_MSEC;
        svs.time += FRAME_MSEC;
        for (int n = 0; n < Clients(); n++) {
            const int room = RoomOfPlayer(n);
            OpaquePlayerState& player = Player(n);
            player.commandTime = sv.time;
            player.origin = {room * ROOM_WIDTH + 16 + (n * 37 + frame * 5) % (ROOM_WIDTH - 32),
                             (n % CLIENTS_PER_ROOM) * 24 - 96.0f + Sideways(n), 32};
            Place(n, player.origin, room);
        }
        for (int n = Clients(); n < Clients() + movers; n++) {
            const int room = RoomOfMover(n);
            Place(n, {room * ROOM_WIDTH + 8 + (n * 7 + frame) % (ROOM_WIDTH - 16), (n % 50) * 4 - 100.0f, 32}, room);
        }
    }

    /// A step to the side, which changes on every other frame.
    float Sideways(int n) const { return static_cast<float>((n + frame / 2) % 3); }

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

    /// One frame, of which the engine's share is timed; then the watched clients read what they were sent, and the
    /// server's own socket, which stands for the others, is emptied, so that every frame sends into an empty queue.
    double SendFrame() {
        Move();
        Acknowledge();
        const double seconds = Bench::Time([] { SV_SendDueMessages(); });
        std::vector<int>& sizes = datagrams.emplace_back();
        Drain(openSockets.ip_socket.fd.Get(), &sizes);
        for (const auto& watcher : watchers) {
            watcher->Receive(sizes);
            const bool seen = frame <= FIRST_FRAMES || WatcherSeesTheGame(watcher->slot);
            watcher->Swap();
            Bench::Check(seen, "a watched client did not read what the game has");
        }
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

    /// Whether the client's latest snapshot, as its parser has it, is this frame's, coded against the one that it
    /// acknowledged, and holds its own player and exactly the entities of its room where the game has them.
    bool WatcherSeesTheGame(int watched) {
        const clSnapshot_t& snap = cl.snap;
        const int sequence = svs.clients[watched].netchan.outgoingSequence - 1;
        if (!snap.valid || snap.messageNum != sequence || snap.serverTime != sv.time ||
            snap.deltaNum != sequence - AcknowledgementLag(watched, frame) || snap.ps.origin != Player(watched).origin)
            return false;
        std::vector<int> expected;
        for (int n = 0; n < Clients() + movers; n++) {
            const bool inRoom =
                n < Clients() ? RoomOfPlayer(n) == RoomOfPlayer(watched) : RoomOfMover(n) == RoomOfPlayer(watched);
            if (inRoom && n != watched)
                expected.push_back(n);
        }
        return std::ranges::equal(snap.entities, expected, [&](const entityState_t& state, int n) {
            return state.number == n && state.origin == Entity(n).state.origin;
        });
    }

    int rooms;
    int movers;
    std::vector<std::byte> region;
    std::vector<std::unique_ptr<Watcher>> watchers;
    /// The sizes of the datagrams of each frame, as the channel cut them.
    std::vector<std::vector<int>> datagrams;
    int frame = 0;
};

void OpenSockets() {
    Cvar::SetValue("net_ip", "127.0.0.1");
    Cvar::SetValue("net_enabled", "1");
    NET_Config(true);
}

const Bench::Case frame("server-frame", 4.5, [] {
    OpenSockets();
    constexpr int CLIENTS = 64;
    Level level(CLIENTS);
    level.SendFrames();
    const std::vector<std::vector<int>> frames(level.datagrams.end() - FRAMES, level.datagrams.end());
    for (const std::vector<int>& datagrams : frames)
        Bench::Check(std::ssize(datagrams) >= CLIENTS, "a client's datagram went missing");

    // The same datagrams through bare sendto, each frame's into an empty queue as the engine's.
    const int fd = openSockets.ip_socket.fd.Get();
    const SocketAddress to(openSockets.ip_socket.address);
    const Bytes payload(MAX_MSGLEN);
    auto bare = [&] {
        double seconds = 0;
        for (const std::vector<int>& datagrams : frames) {
            int64_t expected = 0, sent = 0;
            seconds += Bench::Time([&] {
                for (int size : datagrams) {
                    expected += size;
                    sent += sendto(fd, payload.data(), size, 0, &to.any, to.size);
                }
            });
            Bench::Check(sent == expected, "bare sendto did not send every byte");
            Drain(fd);
        }
        return seconds;
    };
    return Bench::CompareMeasured([&] { return level.SendFrames(); }, bare);
});

const Bench::Case growth("server-growth", 1.12, [] {
    OpenSockets();
    return Bench::CompareMeasured([] { return Level::PerSnapshot(64); }, [] { return Level::PerSnapshot(8); });
});

} // namespace

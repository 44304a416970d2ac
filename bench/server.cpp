#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cmath>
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
/// Frames sent before any is timed, so that even the clients of the longest round trips have acknowledged some.
constexpr int FIRST_FRAMES = 14;
/// The clients whose messages are read back, as their own programs would: round trips of 32, 185 and 427 ms, so that a
/// delta kept for one base and sent against another shows in what they read.
constexpr std::array WATCHED = {2, 1, 50};

/// A number of its own for each client, event and sequence, as a random draw would give it.
uint32_t Draw(int client, int n, uint32_t kind) {
    uint32_t h = static_cast<uint32_t>(client) * 0x9E3779B1u ^ static_cast<uint32_t>(n) * 0x85EBCA77u ^ kind;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ h >> 15;
}

/// The kind of draw that shapes the trajectories of the level's entities.
constexpr uint32_t TRAJECTORY = 8;

/// The lines of the clients, as real players have them: most round trips under 150 ms, a tail to 500 ms, a jitter of
/// up to 40 ms on each packet, one packet in 7 lost each way, and now and then a request for a snapshot without delta.
namespace Line {
constexpr int LOSS = 7;
constexpr int NO_DELTA = 97;
enum Kind : uint32_t { JITTER = 1, DOWN = 2, UP = 3, FULL = 4 };

/// From 20 to 500 ms, spread over the slots so that each room has short and long ones.
int RoundTrip(int client) {
    const double place = (client * 37 % 64) / 63.0;
    return 20 + static_cast<int>(480 * place * place);
}
int RoundTrip(int client, int sequence) {
    return RoundTrip(client) + static_cast<int>(Draw(client, sequence, JITTER) % 40);
}
/// The server's message of that sequence did not reach the client, which therefore never acknowledges it.
bool LostToClient(int client, int sequence) {
    return Draw(client, sequence, DOWN) % LOSS == 0;
}
/// The client's packet of that frame did not reach the server, which therefore goes on with the last one it had.
bool LostToServer(int client, int frame) {
    return Draw(client, frame, UP) % LOSS == 0;
}
bool AsksForFull(int client, int frame) {
    return Draw(client, frame, FULL) % NO_DELTA == 0;
}
} // namespace Line

/// A datagram that a frame sent: its size, and where to, as an index into `Level::Destinations`.
struct Datagram {
    int size;
    int to;
};

/// Takes every datagram that is waiting at a socket, and adds the size of each to `sizes`.
void Drain(int fd, std::vector<int>* sizes = nullptr) {
    static std::array<std::byte, MAX_MSGLEN> buffer;
    for (ssize_t size; (size = recv(fd, buffer.data(), buffer.size(), 0)) >= 0;) {
        if (sizes)
            sizes->push_back(static_cast<int>(size));
    }
}

/// What a snapshot sent to a watched client holds, as the game had it when it was built.
struct Sent {
    int sequence;
    int serverTime;
    /// The message it must be coded against, or -1.
    int deltaNum;
    Vec3 origin;
    std::vector<entityState_t> entities;
    bool fragmented;
    /// Sent while the level was warming up, before the frames that are timed.
    bool warmingUp;
};

/// The client's side of a watched slot: a socket of its own, and the engine's parser of server messages with a state of
/// its own, which it takes in to read and gives back after. What comes is kept and read after the timed frames, since
/// the parser's state is large and moving it in and out between frames would leave the server's frames a cache that
/// no server has.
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

    /// Takes every datagram that has come, to be read later in the order it came. Adds the size of each to `sizes`.
    void Receive(std::vector<int>& sizes) {
        for (ssize_t size; (size = recv(socket.fd.Get(), packet.storage.data(), packet.storage.size(), 0)) >= 0;) {
            sizes.push_back(static_cast<int>(size));
            const auto data = std::span(packet.storage).first(size);
            received.emplace_back(data.begin(), data.end());
        }
    }

    /// Reads what has come, as the client does, and checks each snapshot that it completes against what was sent in
    /// it, also one that came in fragments.
    void Read() {
        Swap();
        for (const std::vector<std::byte>& datagram : received) {
            packet.Assign(datagram);
            if (Netchan_Process(clc.netchan, packet)) {
                std::memcpy(&clc.serverMessageSequence, packet.data, sizeof(int32_t));
                CL_ParseServerMessage(packet);
                Check(clc.serverMessageSequence);
            }
        }
        Swap();
        received.clear();
    }

    /// Every snapshot is read, in the order sent, whole.
    void Check(int sequence) {
        Bench::Check(!sent.empty() && sent.front().sequence == sequence,
                     "a watched client read a message out of turn, or one that was not sent");
        const Sent& expected = sent.front();
        const clSnapshot_t& snap = cl.snapshots[sequence];
        Bench::Check(snap.valid && snap.messageNum == sequence && snap.serverTime == expected.serverTime &&
                         snap.deltaNum == expected.deltaNum && snap.ps.origin == expected.origin &&
                         std::ranges::equal(snap.entities, expected.entities,
                                            [](const entityState_t& read, const entityState_t& game) {
                                                return std::memcmp(&read, &game, sizeof(entityState_t)) == 0;
                                            }),
                     "a watched client did not read what the game has");
        if (!expected.warmingUp) {
            checked++;
            checkedFragmented += expected.fragmented;
            fullChecked += expected.deltaNum < 0;
        }
        sent.erase(sent.begin());
    }

    int slot;
    UdpSocket socket;
    MessageBuffer packet;
    std::unique_ptr<std::pair<clientActive_t, clientConnection_t>> own =
        std::make_unique<std::pair<clientActive_t, clientConnection_t>>();
    /// What went out and has not been read yet, oldest first.
    std::vector<Sent> sent;
    /// The datagrams that came and have not been read yet, in the order they came.
    std::vector<std::vector<std::byte>> received;
    int checked = 0;
    int checkedFragmented = 0;
    int fullChecked = 0;
};

/// Rooms in a row that each see only themselves, each with `CLIENTS_PER_ROOM` players and `MOVERS_PER_ROOM` moving
/// entities, so that a client sees as much at any size of the server: the other players of its room and its movers.
struct Level {
    explicit Level(int clients)
        : rooms(clients / CLIENTS_PER_ROOM),
          movers(rooms * MOVERS_PER_ROOM),
          region(GameDataSize(sizeof(sharedEntity_t), sizeof(OpaquePlayerState), clients)) {
        for (int slot : WATCHED) {
            if (slot < clients)
                watchers.push_back(std::make_unique<Watcher>(slot));
        }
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
        sentAt.resize(clients);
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
        warmingUp = false;
    }

    OpaquePlayerState& Player(int n) {
        return *reinterpret_cast<OpaquePlayerState*>(gameData.Client(n, sizeof(OpaquePlayerState)).data());
    }
    sharedEntity_t& Entity(int n) { return *reinterpret_cast<sharedEntity_t*>(gameData.Entity(n).data()); }
    int Clients() const { return static_cast<int>(svs.clients.size()); }
    int RoomOfPlayer(int n) const { return n / CLIENTS_PER_ROOM; }
    int RoomOfMover(int n) const { return (n - Clients()) % rooms; }

    /// What an entity of a room that is not a player does, as those of a level do: half stand, some follow a
    /// trajectory that the game sets anew now and then, and some are driven in every frame as the players are.
    enum class Conduct { STANDS, FOLLOWS, DRIVEN };
    Conduct ConductOf(int n) const {
        const int place = (n - Clients()) / rooms % 8;
        return place < 4 ? Conduct::STANDS : place < 6 ? Conduct::FOLLOWS : Conduct::DRIVEN;
    }

    /// The game's share of a frame. Players run about their rooms, turning, jumping, changing animations and weapons
    /// and making events, each field on a beat of its own; so do the driven entities. What stands keeps its state,
    /// and a trajectory is only set again when the last one has run its time.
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
            Place(n, room);
            Drive(Entity(n).state, n, player.origin);
        }
        for (int n = Clients(); n < Clients() + movers; n++) {
            const int room = RoomOfMover(n);
            Place(n, room);
            entityState_t& state = Entity(n).state;
            const Vec3 spot = {room * ROOM_WIDTH + 8 + (n * 7) % (ROOM_WIDTH - 16), (n % 50) * 4 - 100.0f, 32};
            if (ConductOf(n) == Conduct::STANDS)
                Stand(state, n, spot);
            else if (ConductOf(n) == Conduct::FOLLOWS)
                Follow(state, n, spot);
            else
                Drive(state, n, {spot.x, spot.y + static_cast<float>((n * 3 + frame * (1 + n % 4)) % 48), spot.z});
        }
    }

    /// A step to the side, which changes on every other frame.
    float Sideways(int n) const { return static_cast<float>((n + frame / 2) % 3); }

    void Place(int n, int room) {
        sharedEntity_t& entity = Entity(n);
        entity.state.number = n;
        entity.placement = {.linked = 1, .clusterCount = 1, .clusters = {room}, .area = 0, .secondArea = -1};
    }

    /// An item, a light or a piece of the level: the same in every frame.
    static void Stand(entityState_t& state, int n, Vec3 spot) {
        state.eType = 2;
        state.modelindex = 1 + n % 300;
        state.solid = n % 3 == 0 ? 0 : 0x202020;
        state.loopSound = n % 5 == 0 ? 1 + n % 200 : 0;
        state.pos.trBase = state.origin = spot;
        state.apos.trBase = state.angles = {0, static_cast<float>(n * 45 % 360), 0};
    }

    /// A door, a platform or a missile: a line from where the last one ended, set anew after a span of its own.
    void Follow(entityState_t& state, int n, Vec3 spot) const {
        const int span = 6 + static_cast<int>(Draw(n, 0, TRAJECTORY) % 30);
        const int phase = static_cast<int>(Draw(n, 1, TRAJECTORY) % span);
        const int line = (frame + phase) / span;
        const auto step = [&](int axis) { return static_cast<int>(Draw(n, line, TRAJECTORY + 1 + axis) % 5) - 2; };
        state.eType = 4;
        state.modelindex = 301 + n % 100;
        state.pos.trType = 2;
        state.pos.trTime = (line * span - phase) * FRAME_MSEC;
        state.pos.trDuration = span * FRAME_MSEC;
        state.pos.trBase = {spot.x + line * 37 % 64, spot.y + line * 53 % 48, spot.z};
        state.pos.trDelta = {20.0f * step(0), 20.0f * step(1), 0};
    }

    /// A player or a monster, moved by the game in every frame: where it is and how fast it goes, and on beats of
    /// their own its heading, its animations, whether it stands on the ground, its weapon and its events.
    void Drive(entityState_t& state, int n, Vec3 origin) const {
        const auto beat = [&](int length, int offset) { return (frame + n * offset) / length; };
        state.eType = 1;
        state.modelindex = 401 + n % 8;
        state.pos.trType = 1;
        state.pos.trDelta = {100, static_cast<float>(beat(4, 1) % 3 * 20 - 20), 0};
        state.pos.trBase = state.origin = origin;
        state.apos.trBase = {0, std::fmod(n * 17 + beat(3, 1) * 11.25f, 360.0f), 0};
        state.legsAnim = (beat(8, 3) % 6) | (beat(8, 3) & 1) << 7;
        state.torsoAnim = (10 + beat(13, 5) % 5) | (beat(13, 5) & 1) << 7;
        constexpr int WORLD = ENTITYNUM_NONE - 1;
        state.groundEntityNum = beat(20, 7) % 4 == 0 ? ENTITYNUM_NONE : WORLD;
        state.weapon = 1 + beat(80, 11) % 6;
        const int event = beat(17, 3);
        state.eventSequence = event & 0xff;
        state.events[event & 3] = 1 + (event * 7 + n) % 60;
        state.eventParms[event & 3] = event * 13 & 0xff;
    }

    /// What the clients' last packets acknowledged: the newest message that reached the client a round trip ago. A lost
    /// packet of the client's leaves the server with what it had.
    void Acknowledge() {
        for (int n = 0; n < Clients(); n++) {
            client_t& client = svs.clients[n];
            if (Line::LostToServer(n, frame))
                continue;
            client.deltaFrom = -1;
            if (Line::AsksForFull(n, frame))
                continue;
            const std::vector<int>& sent = sentAt[n];
            for (int sequence = static_cast<int>(sent.size()) - 1; sequence > 0; sequence--) {
                if (sent[sequence] + Line::RoundTrip(n, sequence) <= svs.time && !Line::LostToClient(n, sequence)) {
                    client.deltaFrom = sequence;
                    break;
                }
            }
        }
    }

    /// Notes when each message went whole, after the frame that sent it.
    void NoteSent() {
        for (int n = 0; n < Clients(); n++) {
            std::vector<int>& sent = sentAt[n];
            sent.resize(svs.clients[n].netchan.outgoingSequence, svs.time);
        }
    }

    /// What the frame's snapshot, if the client was sent a new one, holds: its own player and exactly the entities of
    /// its room, coded against the base that it acknowledged while that is still kept.
    void NoteWatched(Watcher& watcher, bool wasSending) {
        const client_t& client = svs.clients[watcher.slot];
        if (wasSending)
            return;
        const int sequence = client.netchan.outgoingSequence - (client.netchan.unsentFragments ? 0 : 1);
        const clientSnapshot_t& frame = client.snapshots[sequence % PACKET_BACKUP];
        const int ringEnd = frame.firstEntity + frame.entityCount;
        const bool delta = client.deltaFrom > 0 && sequence - client.deltaFrom < PACKET_BACKUP - 3 &&
                           client.snapshots[client.deltaFrom % PACKET_BACKUP].firstEntity >
                               ringEnd - static_cast<int>(svs.snapshotEntityRing.size());
        Sent sent{sequence,
                  sv.time,
                  delta ? client.deltaFrom : -1,
                  Player(watcher.slot).origin,
                  {},
                  client.netchan.unsentFragments,
                  warmingUp};
        for (int n = 0; n < Clients() + movers; n++) {
            const bool inRoom = n < Clients() ? RoomOfPlayer(n) == RoomOfPlayer(watcher.slot)
                                              : RoomOfMover(n) == RoomOfPlayer(watcher.slot);
            if (inRoom && n != watcher.slot)
                sent.entities.push_back(Entity(n).state);
        }
        watcher.sent.push_back(std::move(sent));
    }

    /// One frame, of which the engine's share is timed; then the watched clients read what they were sent, and the
    /// server's own socket, which stands for the others, is emptied, so that every frame sends into an empty queue.
    double SendFrame() {
        Move();
        Acknowledge();
        std::vector<bool> wasSending;
        for (const auto& watcher : watchers)
            wasSending.push_back(svs.clients[watcher->slot].netchan.unsentFragments);
        const double seconds = Bench::Time([] { SV_SendDueMessages(); });
        NoteSent();
        std::vector<Datagram>& sent = datagrams.emplace_back();
        std::vector<int> sizes;
        auto note = [&](int to) {
            for (int size : sizes)
                sent.push_back({size, to});
            sizes.clear();
        };
        Drain(openSockets.ip_socket.fd.Get(), &sizes);
        note(0);
        for (size_t w = 0; w < watchers.size(); w++) {
            NoteWatched(*watchers[w], wasSending[w]);
            watchers[w]->Receive(sizes);
            note(static_cast<int>(w) + 1);
        }
        return seconds;
    }

    /// Where the frames send: the server's own socket, which stands for the clients that are not watched, then each
    /// watched client's, as the socket to read and the address to send to.
    std::vector<std::pair<int, SocketAddress>> Destinations() const {
        std::vector<std::pair<int, SocketAddress>> destinations{
            {openSockets.ip_socket.fd.Get(), SocketAddress(openSockets.ip_socket.address)}};
        for (const auto& watcher : watchers)
            destinations.emplace_back(watcher->socket.fd.Get(), SocketAddress(watcher->socket.address));
        return destinations;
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
        Level level(clients);
        const double seconds = level.SendFrames(frames);
        level.CheckWatched(false);
        return seconds / (frames * clients);
    }

    /// That the watched clients read each snapshot as it was sent, but for one still in fragments; with
    /// `someOfEachKind`, among those after the warm-up some without delta and some that went out in fragments.
    void CheckWatched(bool someOfEachKind) {
        int fragmented = 0, full = 0;
        for (const auto& watcher : watchers) {
            watcher->Read();
            // Only the last may be unread, while it still goes out in fragments.
            const std::vector<Sent>& unread = watcher->sent;
            Bench::Check(
                watcher->checked > 0 && (unread.empty() || (unread.size() == 1 && unread.front().fragmented &&
                                                            svs.clients[watcher->slot].netchan.unsentFragments)),
                "a watched client did not read every snapshot");
            fragmented += watcher->checkedFragmented;
            full += watcher->fullChecked;
        }
        Bench::Check(!someOfEachKind || (fragmented > 0 && full > 0),
                     "no snapshot was checked that went without delta or in fragments");
    }

    int rooms;
    int movers;
    std::vector<std::byte> region;
    std::vector<std::unique_ptr<Watcher>> watchers;
    /// The datagrams of each frame, as the channel cut them, in the order each socket read them.
    std::vector<std::vector<Datagram>> datagrams;
    /// Per client, the svs.time at which each message went whole, by sequence.
    std::vector<std::vector<int>> sentAt;
    int frame = 0;
    bool warmingUp = true;
};

void OpenSockets() {
    Cvar::SetValue("net_ip", "127.0.0.1");
    Cvar::SetValue("net_enabled", "1");
    NET_Config(true);
}

const Bench::Case frame("server-frame", 4.4, [] {
    OpenSockets();
    constexpr int CLIENTS = 64;
    Level level(CLIENTS);
    const int server = openSockets.ip_socket.fd.Get();
    const std::vector<std::pair<int, SocketAddress>> destinations = level.Destinations();
    const Bytes payload(MAX_MSGLEN);
    // The engine's side sends its frames, and the yardstick then sends datagrams of those frames through bare sendto
    // from the server's socket: as many, as large and to the same sockets (what they hold costs the kernel nothing
    // more), each frame's into empty queues as the engine's, each socket read after as the engine's are.
    auto ours = [&] {
        level.datagrams.clear();
        return level.SendFrames();
    };
    auto bare = [&] {
        Bench::Check(std::ssize(level.datagrams) == FRAMES, "the engine's frames were not recorded");
        double seconds = 0;
        for (const std::vector<Datagram>& frame : level.datagrams) {
            Bench::Check(std::ssize(frame) >= CLIENTS, "a client's datagram went missing");
            int64_t expected = 0, sent = 0;
            seconds += Bench::Time([&] {
                for (const Datagram& datagram : frame) {
                    const SocketAddress& to = destinations[datagram.to].second;
                    expected += datagram.size;
                    sent += sendto(server, payload.data(), datagram.size, 0, &to.any, to.size);
                }
            });
            Bench::Check(sent == expected, "bare sendto did not send every byte");
            std::vector<int> sizes;
            for (const auto& [fd, address] : destinations)
                Drain(fd, &sizes);
            std::vector<int> expectedSizes;
            for (const Datagram& datagram : frame)
                expectedSizes.push_back(datagram.size);
            std::ranges::sort(sizes);
            std::ranges::sort(expectedSizes);
            Bench::Check(sizes == expectedSizes, "a datagram of bare sendto did not come as it was sent");
        }
        return seconds;
    };
    Bench::Figures figures = Bench::CompareMeasured(ours, bare);
    level.CheckWatched(true);
    // What the engine adds to sending, which is the kernel's and differs most between machines: a difference of
    // medians, honest since both sides send the same datagrams to the same sockets.
    const double snapshots = FRAMES * CLIENTS;
    figures.detail = Str::Format("engine=%.2fus/snapshot", (figures.ours - figures.yardstick) / snapshots * 1e6);
    return figures;
});

const Bench::Case growth("server-growth", 1.4, [] {
    OpenSockets();
    return Bench::CompareMeasured([] { return Level::PerSnapshot(64); }, [] { return Level::PerSnapshot(8); });
});

} // namespace

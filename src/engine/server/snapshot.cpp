// Snapshots: what each client may see, kept in a ring that all clients share, and written as differences from the last
// snapshot that the client acknowledged.

#include <algorithm>
#include <array>
#include <bit>

#include "engine/core/cvar.h"
#include "engine/network/delta.h"
#include "engine/network/snapshot_head.h"
#include "engine/server/collision/collision_map.h"
#include "engine/server/cvars.h"
#include "engine/server/downloads.h"
#include "engine/server/game_data.h"
#include "engine/server/game_vm.h"
#include "engine/server/linked_entities.h"
#include "engine/server/messages.h"
#include "engine/server/state.h"

namespace {

Cvar::Cvar<bool> sv_novis("sv_novis", "skip PVS check when transmitting entities", Cvar::NONE, false);

constexpr int MAX_SNAPSHOT_ENTITIES = 2048;
/// A base this many messages old or older is not used.
constexpr int MAX_DELTA_AGE = PACKET_BACKUP - 3;
constexpr int MAX_RING_COUNT = 0x7FFFFFFE;

/// Reads one value of a record that the game may be writing; each is read once per test.
template <typename T>
T Load(const std::byte* record, size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

namespace Offset {
constexpr size_t LINKED = offsetof(sharedEntity_t, placement.linked);
constexpr size_t FLAGS = offsetof(sharedEntity_t, placement.flags);
constexpr size_t SINGLE_CLIENT = offsetof(sharedEntity_t, placement.singleClient);
constexpr size_t MASK_HIGH = offsetof(sharedEntity_t, placement.clientMaskHigh);
constexpr size_t MASK_LOW = offsetof(sharedEntity_t, placement.clientMaskLow);
constexpr size_t RANGE = offsetof(sharedEntity_t, placement.broadcastRange);
constexpr size_t CLUSTER_COUNT = offsetof(sharedEntity_t, placement.clusterCount);
constexpr size_t CLUSTERS = offsetof(sharedEntity_t, placement.clusters);
constexpr size_t LAST_CLUSTER = offsetof(sharedEntity_t, placement.lastCluster);
constexpr size_t ORIGIN_CLUSTER = offsetof(sharedEntity_t, placement.originCluster);
constexpr size_t AREA = offsetof(sharedEntity_t, placement.area);
constexpr size_t SECOND_AREA = offsetof(sharedEntity_t, placement.secondArea);
constexpr size_t ORIGIN = offsetof(entityState_t, origin);
} // namespace Offset

template <typename T>
T StateField(int n, size_t offset) {
    return GameData::Read<T>(gameData.Entity(n), offset);
}

Vec3 Origin(int n) {
    return StateField<Vec3>(n, offsetof(entityState_t, origin));
}

Vec3 SecondOrigin(int n) {
    return StateField<Vec3>(n, offsetof(entityState_t, origin2));
}

int OtherEntity(int n) {
    return StateField<int32_t>(n, offsetof(entityState_t, otherEntityNum));
}

bool IsLinked(int n) {
    return GameData::Read<uint8_t>(gameData.Entity(n), Offset::LINKED);
}

/// The game owns the number field too; what is sent must carry the right one.
void FixNumber(int n, std::span<std::byte> record, std::string_view message) {
    if (GameData::Read<int32_t>(record, 0) != n) {
        netLog.Debug("%s", message);
        GameData::Write<int32_t>(record, 0, n);
    }
}

/// The game's entities as the snapshots of this frame see them. The game changes them only when it is sent a message,
/// so they are read again after one.
struct Gathering {
    LinkedEntities entities;
    int frames = 0;
    bool gathered = false;
    uint64_t gameMessages = 0;
    /// Counts the gatherings, so that each names the round of states that it saw.
    uint64_t rounds = 0;
};
Gathering gathering;

const LinkedEntities& FrameEntities() {
    if (!gathering.gathered || gathering.gameMessages != gvm.MessagesSent()) {
        gathering.gathered = false;
        gathering.entities.Gather(cm.visibility.numClusters, static_cast<int>(cm.areas.size()));
        gathering.gathered = true;
        gathering.rounds++;
        gathering.gameMessages = gvm.MessagesSent();
    }
    return gathering.entities;
}

/// Whether it touches a visible cluster. A cluster outside the map is not visible.
bool SeesClusters(const std::byte* record, const ClusterRow& row) {
    const int listed = std::clamp(Load<int32_t>(record, Offset::CLUSTER_COUNT), 0, MAX_LISTED_CLUSTERS);
    if (listed == 0)
        return false;
    int32_t cluster = 0;
    for (int i = 0; i < listed; i++) {
        cluster = Load<int32_t>(record, Offset::CLUSTERS + i * sizeof(int32_t));
        if (row.Sees(cluster))
            return true;
    }
    const int lastCluster = Load<int32_t>(record, Offset::LAST_CLUSTER);
    if (!lastCluster)
        return false;
    // From the last listed one, which `cluster` still holds.
    const int last = std::min(lastCluster, row.numClusters - 1);
    for (cluster = std::max(cluster, 0); cluster <= last; cluster++) {
        if (row.Sees(cluster))
            return true;
    }
    return false;
}

/// The areas that are joined to the viewer's, by their flood number.
struct AreaTest {
    explicit AreaTest(int viewerArea)
        : everywhere(CM_NoAreas()),
          areas(cm.areas),
          flood(viewerArea >= 0 && viewerArea < static_cast<int>(areas.size()) ? areas[viewerArea].floodNum : -1) {
        joined_.fill(everywhere);
        for (size_t area = 0; area < areas.size() && area < MAX_MAP_AREAS; area++)
            joined_[area + 1] = everywhere || (flood >= 0 && areas[area].floodNum == flood);
    }

    /// Joins, or everywhere, without a branch, for a number below that of the map's areas.
    bool Joined(int area) const { return joined_[std::max(area, -1) + 1]; }

    bool Joins(int area) const {
        if (area >= static_cast<int>(areas.size()))
            Sys::Drop("area >= cm.numAreas");
        return flood >= 0 && area >= 0 && areas[area].floodNum == flood;
    }

    bool everywhere;
    /// Held here, since the compiler cannot know that writes to the game's records leave the map alone.
    std::span<const cArea_t> areas;
    int flood;

private:
    /// Entry 0 stands for every negative number.
    std::array<bool, MAX_MAP_AREAS + 1> joined_;
};

/// What one client is sent in one snapshot.
class Selection {
public:
    /// `viewerOrigin` is where the viewer's entity stands, from which broadcast ranges are measured.
    Selection(clientSnapshot_t& frame, int viewer, Vec3 viewerOrigin)
        : frame_(frame), viewer_(viewer), viewerOrigin_(viewerOrigin), novis_(sv_novis.Get()), numbers_(Scratch()) {}

    void AddVisibleFrom(Vec3 origin);
    std::vector<int>& Numbers() { return numbers_; }

private:
    void Consider(const std::byte* record, int n, const AreaTest& areas, const ClusterRow& row, Vec3 origin);
    bool SentToViewer(const std::byte* record, int32_t flags) const;
    bool IsVisible(const std::byte* record, int32_t flags, const AreaTest& areas, const ClusterRow& row) const;
    void AddVisible(int n, int flags, Vec3 origin);
    void Add(int n) {
        sv.lastSnapshot[n] = sv.snapshotCount;
        if (numbers_.size() < MAX_SNAPSHOT_ENTITIES)
            numbers_.push_back(n);
    }
    bool Added(int n) const { return sv.lastSnapshot[n] == sv.snapshotCount; }

    clientSnapshot_t& frame_;
    int viewer_;
    Vec3 viewerOrigin_;
    bool novis_;
    /// How many passes are under way: each portal seen from another pass starts one.
    int depth_ = 0;
    /// The list of one snapshot at a time, kept so that building one allocates nothing.
    static std::vector<int>& Scratch() {
        static std::vector<int> numbers;
        numbers.clear();
        return numbers;
    }
    /// The entities that a pass at a depth may see, a bit for each, cleared.
    static std::span<uint64_t> Marks(int depth) {
        static std::vector<std::vector<uint64_t>> marks;
        if (static_cast<int>(marks.size()) <= depth)
            marks.resize(depth + 1);
        marks[depth].assign((gameData.EntityCount() + 63) / 64, 0);
        return marks[depth];
    }

    std::vector<int>& numbers_;
};

bool Selection::SentToViewer(const std::byte* record, int32_t flags) const {
    if (flags & SVF_NEVER_SEND)
        return false;
    if (flags & (SVF_ONLY_SINGLE_CLIENT | SVF_ALL_BUT_SINGLE_CLIENT)) {
        const bool single = Load<int32_t>(record, Offset::SINGLE_CLIENT) == viewer_;
        if ((flags & SVF_ONLY_SINGLE_CLIENT) && !single)
            return false;
        if ((flags & SVF_ALL_BUT_SINGLE_CLIENT) && single)
            return false;
    }
    if (flags & SVF_CLIENT_MASK) {
        if (viewer_ < 0 || viewer_ >= 64)
            return false;
        const uint32_t mask = Load<uint32_t>(record, viewer_ >= 32 ? Offset::MASK_HIGH : Offset::MASK_LOW);
        return mask >> (viewer_ & 31) & 1;
    }
    return true;
}

bool Selection::IsVisible(const std::byte* record, int32_t flags, const AreaTest& areas, const ClusterRow& row) const {
    if (novis_ || (flags & SVF_ALWAYS_SEND))
        return true;
    if ((flags & SVF_ALWAYS_SEND_IN_RANGE) &&
        glm::distance(viewerOrigin_, Load<Vec3>(record, Offset::ORIGIN)) <= Load<float>(record, Offset::RANGE))
        return true;
    if (flags & SVF_SEEN_BY_ORIGIN)
        return row.Sees(Load<int32_t>(record, Offset::ORIGIN_CLUSTER));
    if (!areas.everywhere && !areas.Joins(Load<int32_t>(record, Offset::AREA)) &&
        !areas.Joins(Load<int32_t>(record, Offset::SECOND_AREA)))
        return false;
    return SeesClusters(record, row);
}

void Selection::AddVisible(int n, int flags, Vec3 origin) {
    if (flags & SVF_DUMMY) {
        const int master = OtherEntity(n);
        if (master < 0 || master >= MAX_GENTITIES)
            Sys::Drop("SV_SvEntityForGentity: bad gEnt");
        if (!Added(master) && IsLinked(master))
            Add(master);
        return;
    }
    if (flags & SVF_DUMMY_OF_SEVERAL) {
        for (int h = 0; h < gameData.EntityCount(); h++) {
            if (h == n || Added(h) || !IsLinked(h))
                continue;
            const int otherFlags = GameData::Read<int32_t>(gameData.Entity(h), Offset::FLAGS);
            if ((otherFlags & SVF_NEVER_SEND) || OtherEntity(h) != n)
                continue;
            FixNumber(h, gameData.Entity(h), "FIXING vis dummy multiple ment->S.NUMBER!!!");
            Add(h);
        }
        return;
    }
    Add(n);
    if (!(flags & SVF_PORTAL))
        return;
    const float range = static_cast<float>(StateField<int32_t>(n, offsetof(entityState_t, generic1)));
    const Vec3 offset = origin - Origin(n);
    if (range && glm::dot(offset, offset) > range * range)
        return;
    AddVisibleFrom(SecondOrigin(n));
}

/// The full rules, for an entity that the gathering could not settle alone.
void Selection::Consider(const std::byte* record, int n, const AreaTest& areas, const ClusterRow& row, Vec3 origin) {
    if (!Load<uint8_t>(record, Offset::LINKED))
        return;
    const int32_t flags = Load<int32_t>(record, Offset::FLAGS);
    // The number that ends the list cannot be sent as an entity.
    if (n == ENTITYNUM_NONE || ((flags & ADDRESSED_FLAGS) && !SentToViewer(record, flags)) || Added(n))
        return;
    if (IsVisible(record, flags, areas, row))
        AddVisible(n, flags, origin);
}

void Selection::AddVisibleFrom(Vec3 origin) {
    if (sv.state == SS_DEAD)
        return;
    const cLeaf_t& leaf = CM_PointLeaf(origin);
    const std::span<uint8_t, MAX_MAP_AREA_BYTES> bits(frame_.areaBits);
    frame_.areaBytes = CM_WriteAreaBits(bits, leaf.area);
    const ClusterRow row = CM_ClusterPVS(leaf.cluster);
    const AreaTest areas(leaf.area);
    const LinkedEntities& linked = FrameEntities();
    if (novis_) {
        for (int n : linked.All())
            Consider(gameData.Entity(n).data(), n, areas, row, origin);
        return;
    }

    // In the order of their numbers, as a walk over all entities would meet them: the entities that this viewer may
    // see by the gathering, of which it settles most alone. The others, and those that a portal or a dummy met
    // here changes, are read afresh by the full rules.
    const std::span<uint64_t> marks = Marks(depth_);
    linked.Mark(row, marks);
    depth_++;
    for (size_t word = 0; word < marks.size(); word++) {
        for (uint64_t bits = marks[word]; bits; bits &= bits - 1) {
            const int n = static_cast<int>(word * 64) + std::countr_zero(bits);
            if (!linked.Plain(n))
                Consider(gameData.Entity(n).data(), n, areas, row, origin);
            else if (!Added(n) && (areas.Joined(linked.Area(n)) || areas.Joined(linked.SecondArea(n))))
                Add(n);
        }
    }
    depth_--;
}

/// The ring slots of a run of entity states, in order: the slot of count n is n mod size, stepped without a division.
class RingCursor {
public:
    explicit RingCursor(int count)
        : size_(svs.snapshotEntityRing.size()), slot_(size_ ? static_cast<size_t>(count) % size_ : 0) {}
    size_t operator*() const { return slot_; }
    void Next() {
        if (++slot_ == size_)
            slot_ = 0;
    }

private:
    size_t size_;
    size_t slot_;
};

} // namespace

SnapshotFrame::SnapshotFrame() {
    gathering.frames++;
}

SnapshotFrame::~SnapshotFrame() {
    if (--gathering.frames == 0)
        gathering.gathered = false;
}

void SV_BuildClientSnapshot(client_t& client, clientSnapshot_t& frame) {
    const SnapshotFrame alone;
    sv.snapshotCount++;
    frame.areaBits.fill(0);
    frame.entityCount = 0;
    frame.firstEntity = svs.nextSnapshotEntities;
    if (!client.hasEntity || client.state == CS_ZOMBIE)
        return;

    const int slot = static_cast<int>(&client - svs.clients.data());
    const int size = PlayerStateSize();
    std::memcpy(&frame.playerState, gameData.Client(slot, size).data(), size);
    const int viewer = frame.playerState.clientNum;
    if (viewer < 0 || viewer >= MAX_GENTITIES)
        Sys::Drop("SV_SvEntityForGentity: bad gEnt");
    sv.lastSnapshot[viewer] = sv.snapshotCount;

    const int ownFlags = GameData::Read<int32_t>(gameData.Entity(slot), Offset::FLAGS);
    const Vec3 eye(0, 0, static_cast<float>(frame.playerState.viewHeight));
    const Vec3 view = (ownFlags & SVF_VIEW_FROM_ORIGIN2) ? SecondOrigin(slot) : frame.playerState.origin;
    Selection selection(frame, viewer, Origin(viewer));
    // Taken once here: the flag is on the viewer, who would otherwise be tested again at every depth.
    if (GameData::Read<int32_t>(gameData.Entity(viewer), Offset::FLAGS) & SVF_SECOND_VIEW)
        selection.AddVisibleFrom(SecondOrigin(viewer));
    selection.AddVisibleFrom(view + eye);

    std::vector<int>& numbers = selection.Numbers();
    // One walk gives them in order; only dummies and portals add others.
    if (!std::is_sorted(numbers.begin(), numbers.end()))
        std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
        Sys::Drop("SV_QsortEntityNumbers: duplicated entity");
    for (uint8_t& byte : frame.areaBits)
        byte = ~byte;
    RingCursor ring(svs.nextSnapshotEntities);
    for (int n : numbers) {
        // Its number was mended when the entities were gathered, and only a message to the game changes it.
        svs.snapshotEntityRing.Put(*ring, n, gameData.Entity(n).data(), gathering.rounds);
        ring.Next();
        if (++svs.nextSnapshotEntities >= MAX_RING_COUNT)
            Sys::Error("svs.nextSnapshotEntities wrapped");
        frame.entityCount++;
    }
}

namespace {

/// Per entity number, the last deltas written to its newest stored states. What a delta writes depends only on the
/// state that it goes to and on which fields differ from the base, so clients that see the same entity are sent the
/// same bits whenever the same fields changed since their bases, however many frames apart those bases lie: a moving
/// entity changes the same fields from every base that it has moved since, and is coded once for all the round trips
/// of the clients that see it. Only the comparison is made for each client. The deltas of a frame take a few such sets
/// of fields at most; one more is coded afresh in the place of one kept, and is as right.
constexpr int KEPT_DELTAS = 4;
struct KeptDeltas {
    std::array<uint64_t, KEPT_DELTAS> to{};
    std::array<KeptEntityDelta, KEPT_DELTAS> deltas;
    /// The next to be replaced when none holds a delta to an older state.
    uint8_t next = 0;

    KeptEntityDelta* Find(uint64_t toStamp, uint64_t changed) {
        for (int kept = 0; kept < KEPT_DELTAS; kept++) {
            if (to[kept] == toStamp && deltas[kept].changed == changed)
                return &deltas[kept];
        }
        return nullptr;
    }

    KeptEntityDelta& Replace(uint64_t toStamp) {
        int kept = 0;
        while (kept < KEPT_DELTAS && to[kept] == toStamp)
            kept++;
        if (kept == KEPT_DELTAS)
            kept = next++ % KEPT_DELTAS;
        to[kept] = toStamp;
        return deltas[kept];
    }
};
std::vector<KeptDeltas> keptDeltas;

void WriteChange(msg_t& msg, size_t oldSlot, size_t newSlot, int number) {
    const SnapshotRing& ring = svs.snapshotEntityRing;
    const uint64_t to = ring.Stamp(newSlot);
    // The same stamp is the same state, and an unchanged entity is not written.
    if (ring.Stamp(oldSlot) == to)
        return;
    if (number < 0 || number >= MAX_GENTITIES)
        return MSG_WriteDeltaEntity(msg, &ring[oldSlot], &ring[newSlot], false);
    const uint64_t changed = MSG_EntityChanges(ring[oldSlot], ring[newSlot]);
    if (changed == 0)
        return;
    if (keptDeltas.empty())
        keptDeltas.resize(MAX_GENTITIES);
    KeptDeltas& kept = keptDeltas[number];
    KeptEntityDelta* delta = kept.Find(to, changed);
    if (delta && MSG_RepeatDeltaEntity(msg, *delta))
        return;
    // One that was not kept whole is written again in its place.
    MSG_WriteDeltaEntity(msg, ring[newSlot], changed, delta ? *delta : kept.Replace(to));
}

void WriteEntities(msg_t& msg, const clientSnapshot_t* from, const clientSnapshot_t& to) {
    const int oldCount = from ? from->entityCount : 0;
    int oldIndex = 0, newIndex = 0;
    RingCursor newCursor(to.firstEntity), oldCursor(from ? from->firstEntity : 0);
    const SnapshotRing& ring = svs.snapshotEntityRing;
    // The base's states were stored frames ago and have mostly left the cache, so each is asked for a few entities
    // before it is compared.
    constexpr int AHEAD = 4;
    RingCursor ahead(from ? from->firstEntity : 0);
    for (int i = 0; i < std::min(AHEAD, oldCount); i++, ahead.Next())
        ring.Prefetch(*ahead);
    const auto nextOld = [&] {
        oldIndex++;
        oldCursor.Next();
        if (oldIndex + AHEAD - 1 < oldCount) {
            ring.Prefetch(*ahead);
            ahead.Next();
        }
    };
    while (oldIndex < oldCount || newIndex < to.entityCount) {
        const size_t newSlot = newIndex < to.entityCount ? *newCursor : 0;
        const size_t oldSlot = oldIndex < oldCount ? *oldCursor : 0;
        const int newNum = newIndex < to.entityCount ? ring.Number(newSlot) : MAX_GENTITIES;
        const int oldNum = oldIndex < oldCount ? ring.Number(oldSlot) : MAX_GENTITIES;
        if (newNum == oldNum) {
            WriteChange(msg, oldSlot, newSlot, newNum);
            nextOld();
            newIndex++;
            newCursor.Next();
        } else if (newNum < oldNum) {
            MSG_WriteDeltaEntity(msg, &sv.baselines[newNum], &ring[newSlot], true);
            newIndex++;
            newCursor.Next();
        } else {
            MSG_WriteDeltaEntity(msg, &ring[oldSlot], nullptr, true);
            nextOld();
        }
    }
    MSG_WriteBits(msg, ENTITYNUM_NONE, GENTITYNUM_BITS);
}

/// The acknowledged snapshot that this one may be coded against, or null.
const clientSnapshot_t* DeltaBase(client_t& client, int& deltaNum) {
    deltaNum = 0;
    if (client.deltaFrom <= 0 || client.state != CS_ACTIVE)
        return nullptr;
    const int age = client.netchan.outgoingSequence - client.deltaFrom;
    if (age >= MAX_DELTA_AGE) {
        netLog.Debug("%s^*: Delta request from out of date packet.", client.name);
        return nullptr;
    }
    const clientSnapshot_t& base = client.snapshots[client.deltaFrom % PACKET_BACKUP];
    if (base.firstEntity <= svs.nextSnapshotEntities - static_cast<int>(svs.snapshotEntityRing.size())) {
        netLog.Debug("%s^*: Delta request from out of date entities.", client.name);
        return nullptr;
    }
    deltaNum = age;
    return &base;
}

void WriteSnapshot(client_t& client, const clientSnapshot_t& frame, msg_t& msg) {
    int deltaNum;
    const clientSnapshot_t* base = DeltaBase(client, deltaNum);
    const int flags = (client.rateLimited ? SNAPFLAG_RATE_DELAYED : 0) |
                      (client.state != CS_ACTIVE ? SNAPFLAG_NOT_ACTIVE : 0) | svs.snapFlagToggle;
    MSG_WriteSnapshotHead(msg, {sv.time, deltaNum, flags, std::span(frame.areaBits).first(frame.areaBytes)});
    MSG_WriteDeltaPlayerstate(msg, base ? &base->playerState : nullptr, frame.playerState);
    MSG_WriteShort(msg, frame.entityCount);
    WriteEntities(msg, base, frame);
    for (int i = 0; i < sv_padPackets->intValue; i++)
        MSG_WriteByte(msg, svc_nop);
}

} // namespace

void SV_SendClientSnapshot(client_t& client) {
    clientSnapshot_t& frame = client.snapshots[client.netchan.outgoingSequence % PACKET_BACKUP];
    const bool hasSnapshot = client.state == CS_ACTIVE || client.state == CS_ZOMBIE;
    if (hasSnapshot)
        SV_BuildClientSnapshot(client, frame);
    if (client.state == CS_ACTIVE && client.netchan.remoteAddress.type == NETADR_BOT)
        return;
    MessageBuffer msg;
    SV_WriteMessageHead(client, msg);
    if (hasSnapshot)
        WriteSnapshot(client, frame, msg);
    SV_WriteDownloadToClient(client, msg);
    SV_SendMessageToClient(msg, client);
    sv.frameSentBytes += msg.cursize;
    sv.frameRawBytes += msg.uncodedBits / 8;
}

// Snapshots: what each client may see, kept in a ring that all clients share, and written as differences from the last
// snapshot that the client acknowledged.

#include <algorithm>

#include "engine/core/cvar.h"
#include "engine/network/delta.h"
#include "engine/server/collision/collision_map.h"
#include "engine/server/game_data.h"
#include "engine/server/messages.h"
#include "engine/server/server.h"

namespace {

Cvar::Cvar<bool> sv_novis("sv_novis", "skip PVS check when transmitting entities", Cvar::NONE, false);

constexpr int MAX_SNAPSHOT_ENTITIES = 2048;
/// A base this many messages old or older is not used.
constexpr int MAX_DELTA_AGE = PACKET_BACKUP - 3;
constexpr int MAX_RING_COUNT = 0x7FFFFFFE;

/// What decides whether an entity is sent, read once from its record: the words from its flags to its broadcast range,
/// and those from its cluster count to its second area.
struct Placement {
    static Placement Read(std::span<const std::byte> record) {
        Placement placement;
        std::memcpy(&placement.flags, record.data() + FLAGS, SENDING_BYTES);
        std::memcpy(&placement.clusterCount, record.data() + CLUSTERS, VISIBILITY_BYTES);
        return placement;
    }

    int32_t flags, singleClient;
    uint32_t clientMaskHigh, clientMaskLow;
    float broadcastRange;
    int32_t clusterCount;
    std::array<int32_t, MAX_LISTED_CLUSTERS> clusters;
    int32_t lastCluster, originCluster, area, secondArea;

private:
    static constexpr size_t FLAGS = offsetof(sharedEntity_t, placement.flags);
    static constexpr size_t SENDING_BYTES = offsetof(sharedEntity_t, placement.moreGameWords) - FLAGS;
    static constexpr size_t CLUSTERS = offsetof(sharedEntity_t, placement.clusterCount);
    static constexpr size_t VISIBILITY_BYTES = sizeof(sharedEntity_t) - CLUSTERS;
};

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
    return GameData::Read<uint8_t>(gameData.Entity(n), offsetof(sharedEntity_t, placement.linked));
}

/// The game owns the number field too; what is sent must carry the right one.
void FixNumber(int n, std::span<std::byte> record, std::string_view message) {
    if (GameData::Read<int32_t>(record, 0) != n) {
        netLog.Debug("%s", message);
        GameData::Write<int32_t>(record, 0, n);
    }
}

/// Whether it touches a visible cluster. A cluster outside the map is not visible.
bool SeesClusters(const Placement& placement, const ClusterRow& row) {
    const int listed = std::clamp(placement.clusterCount, 0, MAX_LISTED_CLUSTERS);
    if (listed == 0)
        return false;
    for (int i = 0; i < listed; i++) {
        if (row.Sees(placement.clusters[i]))
            return true;
    }
    if (!placement.lastCluster)
        return false;
    const int last = std::min(placement.lastCluster, row.numClusters - 1);
    for (int cluster = std::max(placement.clusters[listed - 1], 0); cluster <= last; cluster++) {
        if (row.Sees(cluster))
            return true;
    }
    return false;
}

/// The areas that are joined to the viewer's, by their flood number.
struct AreaTest {
    explicit AreaTest(int viewerArea)
        : everywhere(CM_NoAreas()),
          flood(viewerArea >= 0 && viewerArea < static_cast<int>(cm.areas.size()) ? cm.areas[viewerArea].floodNum
                                                                                  : -1) {}

    bool Joins(int area) const {
        if (area >= static_cast<int>(cm.areas.size()))
            Sys::Drop("area >= cm.numAreas");
        return flood >= 0 && area >= 0 && cm.areas[area].floodNum == flood;
    }

    bool everywhere;
    int flood;
};

/// What one client is sent in one snapshot.
class Selection {
public:
    /// `viewerOrigin` is where the viewer's entity stands, from which broadcast ranges are measured.
    Selection(clientSnapshot_t& frame, int viewer, Vec3 viewerOrigin)
        : frame_(frame), viewer_(viewer), viewerOrigin_(viewerOrigin) {}

    void AddVisibleFrom(Vec3 origin);
    std::vector<int>& Numbers() { return numbers_; }

private:
    bool SentToViewer(const Placement& placement) const;
    bool IsVisible(int n, const Placement& placement, const AreaTest& areas, const ClusterRow& row) const;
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
    std::vector<int> numbers_;
};

bool Selection::SentToViewer(const Placement& placement) const {
    const int flags = placement.flags;
    if (flags & SVF_NEVER_SEND)
        return false;
    if ((flags & SVF_ONLY_SINGLE_CLIENT) && placement.singleClient != viewer_)
        return false;
    if ((flags & SVF_ALL_BUT_SINGLE_CLIENT) && placement.singleClient == viewer_)
        return false;
    if (flags & SVF_CLIENT_MASK) {
        const uint32_t mask = viewer_ >= 32 ? placement.clientMaskHigh : placement.clientMaskLow;
        if (viewer_ < 0 || viewer_ >= 64 || !(mask >> (viewer_ & 31) & 1))
            return false;
    }
    return true;
}

bool Selection::IsVisible(int n, const Placement& placement, const AreaTest& areas, const ClusterRow& row) const {
    if (sv_novis.Get() || (placement.flags & SVF_ALWAYS_SEND))
        return true;
    if ((placement.flags & SVF_ALWAYS_SEND_IN_RANGE) &&
        glm::distance(viewerOrigin_, Origin(n)) <= placement.broadcastRange)
        return true;
    if (placement.flags & SVF_SEEN_BY_ORIGIN)
        return row.Sees(placement.originCluster);
    if (!areas.everywhere && !areas.Joins(placement.area) && !areas.Joins(placement.secondArea))
        return false;
    return SeesClusters(placement, row);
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
            const int otherFlags =
                GameData::Read<int32_t>(gameData.Entity(h), offsetof(sharedEntity_t, placement.flags));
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

void Selection::AddVisibleFrom(Vec3 origin) {
    if (sv.state == SS_DEAD)
        return;
    const cLeaf_t& leaf = CM_PointLeaf(origin);
    const std::span<uint8_t, MAX_MAP_AREA_BYTES> bits(frame_.areaBits);
    frame_.areaBytes = CM_WriteAreaBits(bits, leaf.area);
    const ClusterRow row = CM_ClusterPVS(leaf.cluster);
    const AreaTest areas(leaf.area);

    for (int n = 0; n < gameData.EntityCount(); n++) {
        const std::span<std::byte> record = gameData.Entity(n);
        if (!GameData::Read<uint8_t>(record, offsetof(sharedEntity_t, placement.linked)))
            continue;
        FixNumber(n, record, "FIXING ENT->S.NUMBER!!!");
        const Placement placement = Placement::Read(record);
        // The number that ends the list cannot be sent as an entity.
        if (n == ENTITYNUM_NONE || !SentToViewer(placement) || Added(n))
            continue;
        if (IsVisible(n, placement, areas, row))
            AddVisible(n, placement.flags, origin);
    }
}

} // namespace

void SV_BuildClientSnapshot(client_t& client, clientSnapshot_t& frame) {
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

    const int ownFlags = Placement::Read(gameData.Entity(slot)).flags;
    const Vec3 eye(0, 0, static_cast<float>(frame.playerState.viewHeight));
    const Vec3 view = (ownFlags & SVF_VIEW_FROM_ORIGIN2) ? SecondOrigin(slot) : frame.playerState.origin;
    Selection selection(frame, viewer, Origin(viewer));
    // Taken once here: the flag is on the viewer, who would otherwise be tested again at every depth.
    if (Placement::Read(gameData.Entity(viewer)).flags & SVF_SECOND_VIEW)
        selection.AddVisibleFrom(SecondOrigin(viewer));
    selection.AddVisibleFrom(view + eye);

    std::vector<int>& numbers = selection.Numbers();
    std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
        Sys::Drop("SV_QsortEntityNumbers: duplicated entity");
    for (uint8_t& byte : frame.areaBits)
        byte = ~byte;
    for (int n : numbers) {
        std::memcpy(&svs.snapshotEntities[svs.nextSnapshotEntities % svs.snapshotEntities.size()],
                    gameData.Entity(n).data(), sizeof(entityState_t));
        if (++svs.nextSnapshotEntities >= MAX_RING_COUNT)
            Sys::Error("svs.nextSnapshotEntities wrapped");
        frame.entityCount++;
    }
}

namespace {

const entityState_t& RingEntry(const clientSnapshot_t& frame, int i) {
    return svs.snapshotEntities[static_cast<size_t>(frame.firstEntity + i) % svs.snapshotEntities.size()];
}

void WriteEntities(msg_t& msg, const clientSnapshot_t* from, const clientSnapshot_t& to) {
    const int oldCount = from ? from->entityCount : 0;
    int oldIndex = 0, newIndex = 0;
    while (oldIndex < oldCount || newIndex < to.entityCount) {
        const entityState_t* newState = newIndex < to.entityCount ? &RingEntry(to, newIndex) : nullptr;
        const entityState_t* oldState = oldIndex < oldCount ? &RingEntry(*from, oldIndex) : nullptr;
        const int newNum = newState ? newState->number : MAX_GENTITIES;
        const int oldNum = oldState ? oldState->number : MAX_GENTITIES;
        if (newNum == oldNum) {
            MSG_WriteDeltaEntity(msg, oldState, newState, false);
            oldIndex++, newIndex++;
        } else if (newNum < oldNum) {
            MSG_WriteDeltaEntity(msg, &sv.baselines[newNum], newState, true);
            newIndex++;
        } else {
            MSG_WriteDeltaEntity(msg, oldState, nullptr, true);
            oldIndex++;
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
    if (base.firstEntity <= svs.nextSnapshotEntities - static_cast<int>(svs.snapshotEntities.size())) {
        netLog.Debug("%s^*: Delta request from out of date entities.", client.name);
        return nullptr;
    }
    deltaNum = age;
    return &base;
}

void WriteSnapshot(client_t& client, const clientSnapshot_t& frame, msg_t& msg) {
    int deltaNum;
    const clientSnapshot_t* base = DeltaBase(client, deltaNum);
    MSG_WriteByte(msg, svc_snapshot);
    MSG_WriteLong(msg, sv.time);
    MSG_WriteByte(msg, deltaNum);
    MSG_WriteByte(msg, (client.rateLimited ? 1 : 0) | (client.state != CS_ACTIVE ? 2 : 0) | svs.snapFlagToggle);
    MSG_WriteByte(msg, frame.areaBytes);
    MSG_WriteData(msg, std::as_bytes(std::span(frame.areaBits).first(frame.areaBytes)));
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

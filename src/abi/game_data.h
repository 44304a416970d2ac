#pragma once

#include "abi/entity_state.h"
#include "abi/game_limits.h"
#include "abi/player_state.h"

// The region of shared memory in which sgame publishes its world. It holds MAX_GENTITIES entity records, however many
// are in use, and then one player record for each of the server's "sv_maxclients" slots. The game chooses the size of
// each kind: an entity record begins with a sharedEntity_t, a player record with the player state, and the rest is the
// game's own. The engine writes only an entity's number, the flags of a client that connects, and a player's ping.

/// Who is sent an entity. With none of these, every client that may see it.
enum entityVisibility_t : int32_t {
    SVF_NEVER_SEND = 0x1,
    /// Only to the clients in its mask.
    SVF_CLIENT_MASK = 0x2,
    /// Where it would be sent, the entity that its `otherEntityNum` names is sent instead.
    SVF_DUMMY = 0x4,
    /// Whether it can be seen or not.
    SVF_ALWAYS_SEND = 0x20,
    /// What can be seen from its `origin2` is sent with it, to viewers within `generic1` units unless that is 0.
    SVF_PORTAL = 0x40,
    /// Where it would be sent, every entity whose `otherEntityNum` names it is sent instead.
    SVF_DUMMY_OF_SEVERAL = 0x400,
    SVF_ONLY_SINGLE_CLIENT = 0x800,
    /// On a client's own entity: that client hears of no change to CS_SERVERINFO.
    SVF_NO_SERVER_INFO = 0x1000,
    SVF_ALL_BUT_SINGLE_CLIENT = 0x2000,
    /// `originCluster` alone decides whether it can be seen.
    SVF_SEEN_BY_ORIGIN = 0x4000,
    /// On a client's own entity: what can be seen from its `origin2` is sent as well.
    SVF_SECOND_VIEW = 0x8000,
    /// On a client's own entity: the client looks from its `origin2`, not from the player state's origin.
    SVF_VIEW_FROM_ORIGIN2 = 0x10000,
    /// Whether it can be seen or not, to clients whose own entity's `origin` is within `broadcastRange` of its own.
    SVF_ALWAYS_SEND_IN_RANGE = 0x40000,
};

inline constexpr int MAX_LISTED_CLUSTERS = 16;

/// What the server knows of an entity beyond its state. The engine traces nothing, so the game looks up clusters and
/// areas in the map whenever it moves an entity. One can be seen when either of its areas is connected to the viewer's
/// and any of its clusters is visible from the viewer's.
struct entityPlacement_t {
    /// Not 0 while the entity is in the world. No other is sent.
    uint8_t linked;
    /// This and `moreGameWords` are the game's own.
    uint8_t gameBytes[7];
    /// Bits of entityVisibility_t.
    int32_t flags;
    int32_t singleClient;
    /// Bit n stands for client 32 + n, and for client n.
    uint32_t clientMaskHigh;
    uint32_t clientMaskLow;
    float broadcastRange;
    int32_t moreGameWords[21];
    /// How many of `clusters` count. An entity with none cannot be seen.
    int32_t clusterCount;
    int32_t clusters[MAX_LISTED_CLUSTERS];
    /// Unless it is 0, the entity also touches every cluster from the last listed one up to this.
    int32_t lastCluster;
    int32_t originCluster;
    /// -1 for none. A door has the area on each of its sides.
    int32_t area;
    int32_t secondArea;
};

/// The start of an entity record.
struct sharedEntity_t {
    entityState_t state;
    entityPlacement_t placement;
};
static_assert(sizeof(sharedEntity_t) == 444);
static_assert(offsetof(sharedEntity_t, placement.linked) == 248 && offsetof(sharedEntity_t, placement.flags) == 256);
static_assert(offsetof(sharedEntity_t, placement.broadcastRange) == 272);
static_assert(offsetof(sharedEntity_t, placement.clusterCount) == 360);

/// The bytes that a region needs. Its player records begin at GameDataSize(entitySize, 0, 0).
constexpr uint64_t GameDataSize(uint64_t entitySize, uint64_t clientSize, uint64_t maxClients) {
    return MAX_GENTITIES * entitySize + maxClients * clientSize;
}

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "abi/game_data.h"
#include "common/map_file.h"

/// The flags that limit who is sent an entity.
inline constexpr int32_t ADDRESSED_FLAGS =
    SVF_NEVER_SEND | SVF_CLIENT_MASK | SVF_ONLY_SINGLE_CLIENT | SVF_ALL_BUT_SINGLE_CLIENT;
/// The flags that take an entity past the area and cluster tests, or add others in its place.
inline constexpr int32_t WALK_FLAGS = ADDRESSED_FLAGS | SVF_DUMMY | SVF_ALWAYS_SEND | SVF_PORTAL |
                                      SVF_DUMMY_OF_SEVERAL | SVF_SEEN_BY_ORIGIN | SVF_ALWAYS_SEND_IN_RANGE;

/// The entities that the game has linked, read once for all the snapshots of a frame and listed by the clusters in
/// which the tests of a snapshot can see them, so that a snapshot looks only at the entities that its viewer may see.
/// Main thread only.
class LinkedEntities {
public:
    /// Reads every record of the game once. Mends the number field of each linked entity, as the tests of a snapshot
    /// do, with the debug log "FIXING ENT->S.NUMBER!!!". `numClusters` and `numAreas` are the map's.
    void Gather(int numClusters, int numAreas);

    /// Sets in `marks`, a bit for each entity of the game, those of the entities that a viewer whose visible clusters
    /// are `row` may be sent. Every other fails the tests of its clusters or its areas, or is not linked.
    void Mark(const ClusterRow& row, std::span<uint64_t> marks) const;

    /// The linked entities in ascending order, but for the number that ends a list of entities.
    std::span<const int32_t> All() const { return linked_; }

    /// Whether an entity marked is seen exactly when one of its areas joins the viewer's and it was not added yet: it
    /// has none of the flags that change the tests, both its area numbers are inside the map, and it was marked by
    /// one of the clusters that it lists.
    bool Plain(int n) const { return plain_[n].plain; }
    int32_t Area(int n) const { return plain_[n].area; }
    int32_t SecondArea(int n) const { return plain_[n].secondArea; }

private:
    struct Occupied {
        int32_t cluster;
        /// Its entities in `members_`, ascending.
        int32_t begin, end;
    };
    struct Plainness {
        int32_t area = -1, secondArea = -1;
        bool plain = false;
    };

    void List(int n, const entityPlacement_t& placement, int numClusters, int numAreas);
    void GroupByCluster(int numClusters);

    std::vector<int32_t> linked_;
    /// Those that no cluster decides on: always sent, sent in a range, touching a range of clusters, or with an area
    /// that is not in the map (for the drop that the area test gives).
    std::vector<int32_t> open_;
    std::vector<Plainness> plain_;
    /// Pairs of cluster and entity as gathered, then grouped by cluster.
    std::vector<std::pair<int32_t, int32_t>> pairs_;
    std::vector<int32_t> clusterCursor_;
    std::vector<Occupied> occupied_;
    std::vector<int32_t> members_;
};

/*
 * Turns the game's entity records into lists by cluster, from which each snapshot picks its
 * candidates. Gather files every linked entity through List, either as open, under its clusters or
 * nowhere, and GroupByCluster then packs the pairs into runs. Mark reads only the results, so
 * Gather must have run first, and again whenever the records change.
 */
#include "engine/server/linked_entities.h"

#include <algorithm>
#include <cstring>

#include "engine/server/cvars.h"
#include "engine/server/game_data.h"

void LinkedEntities::Gather(int numClusters, int numAreas) {
    linked_.clear();
    open_.clear();
    pairs_.clear();
    const std::span<std::byte> records = gameData.EntityRecords();
    const size_t stride = gameData.EntityStride();
    const int count = gameData.EntityCount();
    // Every entity number gets an entry, linked or not, so Plain and the area getters work for any
    // number below the count.
    plain_.assign(count, {});
    for (int n = 0; n < count; n++) {
        std::byte* record = records.data() + n * stride;
        // Each value once: the game may be writing.
        entityPlacement_t placement;
        std::memcpy(&placement, record + offsetof(sharedEntity_t, placement), sizeof(placement));
        if (!placement.linked)
            continue;
        if (GameData::Read<int32_t>(std::span(record, sizeof(int32_t)), 0) != n) {
            netLog.Debug("FIXING ENT->S.NUMBER!!!");
            std::memcpy(record, &n, sizeof(n));
        }
        // The number that ends the list cannot be sent as an entity.
        if (n != ENTITYNUM_NONE)
            List(n, placement, numClusters, numAreas);
    }
    GroupByCluster(numClusters);
}

void LinkedEntities::List(int n, const entityPlacement_t& placement, int numClusters, int numAreas) {
    linked_.push_back(n);
    const int32_t flags = placement.flags;
    const bool validAreas = placement.area < numAreas && placement.secondArea < numAreas;
    plain_[n] = {placement.area, placement.secondArea, false};
    auto inMap = [&](int32_t cluster) { return cluster >= 0 && cluster < numClusters; };

    // Tested first, so an entity that is also seen by its origin still lands in the open list.
    if (flags & (SVF_ALWAYS_SEND | SVF_ALWAYS_SEND_IN_RANGE))
        return open_.push_back(n);
    if (flags & SVF_SEEN_BY_ORIGIN) {
        // An origin outside the map's clusters leaves the entity in no list, and Mark then passes
        // it over.
        if (inMap(placement.originCluster))
            pairs_.emplace_back(placement.originCluster, n);
        return;
    }
    if (!validAreas)
        return open_.push_back(n);
    const int listed = std::clamp(placement.clusterCount, 0, MAX_LISTED_CLUSTERS);
    if (listed == 0)
        return;
    if (placement.lastCluster)
        return open_.push_back(n);
    for (int i = 0; i < listed; i++) {
        if (inMap(placement.clusters[i]))
            pairs_.emplace_back(placement.clusters[i], n);
    }
    // Marked only for a viewer that sees one of its clusters, so that the area test is all that is left.
    plain_[n].plain = !(flags & WALK_FLAGS);
}

/// A counting sort, which keeps each cluster's entities in the order in which they were gathered.
void LinkedEntities::GroupByCluster(int numClusters) {
    // The cursor holds first a cluster's count, then the start of its run, then the next place to
    // write. Counts of 2, 0 and 3 give the runs 0 to 2 and 2 to 5, and the empty cluster gets no
    // entry.
    clusterCursor_.assign(numClusters, 0);
    for (auto [cluster, n] : pairs_)
        clusterCursor_[cluster]++;
    occupied_.clear();
    int32_t next = 0;
    for (int32_t cluster = 0; cluster < numClusters; cluster++) {
        const int32_t size = clusterCursor_[cluster];
        if (size == 0)
            continue;
        occupied_.push_back({cluster, next, next + size});
        clusterCursor_[cluster] = next;
        next += size;
    }
    members_.resize(pairs_.size());
    for (auto [cluster, n] : pairs_)
        members_[clusterCursor_[cluster]++] = n;
}

void LinkedEntities::Mark(const ClusterRow& row, std::span<uint64_t> marks) const {
    // Entity 70 is bit 6 of word 1. Bits are only added, so an entity listed under several visible
    // clusters does no harm, and the caller must hand in cleared marks.
    auto mark = [&](int32_t n) { marks[n >> 6] |= uint64_t{1} << (n & 63); };
    for (const Occupied& occupied : occupied_) {
        if (!row.Sees(occupied.cluster))
            continue;
        for (int32_t i = occupied.begin; i < occupied.end; i++)
            mark(members_[i]);
    }
    std::ranges::for_each(open_, mark);
}

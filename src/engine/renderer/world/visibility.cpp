/*
 * Finds the leaf of a point and tells which clusters are visible from a cluster, as rows of bits.
 * A lookup goes from point to leaf to cluster to row. Rows for one step are read straight from the
 * map's data; rows for two steps are built from those on first use and kept. Where the first
 * cluster has no row, `novis` stands in.
 */
#include "engine/renderer/world/visibility.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/errors.h"
#include "engine/core/hunk.h"
#include "engine/renderer/world/tr_world.h"

namespace {

bool HasRow(const world_t& world, int cluster) {
    return !world.vis.empty() && cluster >= 0 && cluster < world.numClusters;
}

ClusterRow EveryCluster(const world_t& world) {
    return {world.novis, static_cast<int>(world.novis.size() * CHAR_BIT)};
}

/// A word at a time where it can: a large map's rows are hundreds of bytes. The two rows never overlap.
void OrInto(std::span<uint8_t> row, std::span<const uint8_t> other) {
    // memcpy, because a row may start at an address that isn't aligned for a word. Of 21 bytes,
    // two words take 16 and the second loop the other 5. `other` must be at least as long as
    // `row`.
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= row.size(); i += sizeof(uint64_t)) {
        uint64_t word, more;
        std::memcpy(&word, row.data() + i, sizeof(word));
        std::memcpy(&more, other.data() + i, sizeof(more));
        word |= more;
        std::memcpy(row.data() + i, &word, sizeof(word));
    }
    for (; i < row.size(); i++)
        row[i] |= other[i];
}

} // namespace

TwoStepRows::TwoStepRows(std::span<const uint8_t> vis, int numClusters, int clusterBytes)
    : vis_(vis),
      numClusters_(numClusters),
      clusterBytes_(clusterBytes),
      rows_(Hunk_AllocArray<uint8_t>(std::ssize(vis))),
      built_(Hunk_AllocArray<uint8_t>((numClusters + CHAR_BIT - 1) / CHAR_BIT)) {}

/// Whole rows are ORed, so that no cluster of a row's last bytes is lost.
std::span<const uint8_t> TwoStepRows::Row(int cluster) {
    // `cluster` must be within the rows, which R_inPVVS checks first. The mark of cluster 10 is
    // bit 2 of byte 1 in `built_`.
    const std::span<uint8_t> row = rows_.subspan(cluster * clusterBytes_, clusterBytes_);
    uint8_t& built = built_[cluster / CHAR_BIT];
    const uint8_t bit = 1 << cluster % CHAR_BIT;
    if (built & bit)
        return row;
    const ClusterRow seen{vis_.subspan(cluster * clusterBytes_, clusterBytes_), numClusters_};
    std::copy(seen.bits.begin(), seen.bits.end(), row.begin());
    // The test reads the cluster's own row in `vis_`, not the growing `row`, which would let in
    // clusters more than two steps away.
    for (int to = 0; to < numClusters_; to++) {
        if (to != cluster && seen.Sees(to))
            OrInto(row, vis_.subspan(to * clusterBytes_, clusterBytes_));
    }
    built |= bit;
    return row;
}

bspNode_t& R_PointInLeaf(const world_t& world, Vec3 point) {
    bspNode_t* node = &world.nodes.front();
    // A point exactly on the plane goes to the second child.
    while (!node->IsLeaf())
        node = node->children[node->plane->Distance(point) > 0 ? 0 : 1];
    return *node;
}

ClusterRow R_ClusterPVS(const world_t& world, int cluster) {
    if (!HasRow(world, cluster))
        return EveryCluster(world);
    const size_t size = world.clusterBytes;
    return {world.vis.subspan(cluster * size, size), world.numClusters};
}

bspNode_t& R_PointInLeaf(Vec3 point) {
    if (!trWorld.world)
        Sys::Drop("R_PointInLeaf: bad model");
    return R_PointInLeaf(*trWorld.world, point);
}

// A second point without a cluster, or beyond the rows, is seen from nowhere.

bool R_inPVS(Vec3 p1, Vec3 p2) {
    // This call comes first because it checks that there is a world, which the next line
    // dereferences.
    const int from = R_PointInLeaf(p1).cluster;
    const world_t& world = *trWorld.world;
    return R_ClusterPVS(world, from).Sees(R_PointInLeaf(world, p2).cluster);
}

bool R_inPVVS(Vec3 p1, Vec3 p2) {
    const int from = R_PointInLeaf(p1).cluster;
    world_t& world = *trWorld.world;
    const ClusterRow row =
        HasRow(world, from) ? ClusterRow{world.visvis.Row(from), world.numClusters} : EveryCluster(world);
    return row.Sees(R_PointInLeaf(world, p2).cluster);
}

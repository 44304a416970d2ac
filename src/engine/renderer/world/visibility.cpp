#include "engine/renderer/world/visibility.h"

#include <climits>

#include "common/errors.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// Row `cluster` of a table laid out as the world's `vis`, or every cluster where the world has no such row.
ClusterRow ClusterRowOf(const world_t& world, std::span<const uint8_t> table, int cluster) {
    if (world.vis.empty() || cluster < 0 || cluster >= world.numClusters)
        return {world.novis, static_cast<int>(world.novis.size() * CHAR_BIT)};
    const size_t size = world.clusterBytes;
    return {table.subspan(cluster * size, size), world.numClusters};
}

/// A second point without a cluster, or beyond the rows, is seen from nowhere.
bool SeenIn(std::span<const uint8_t> world_t::*table, Vec3 p1, Vec3 p2) {
    const int from = R_PointInLeaf(p1).cluster;
    const world_t& world = *trWorld.world;
    return ClusterRowOf(world, world.*table, from).Sees(R_PointInLeaf(world, p2).cluster);
}

} // namespace

bspNode_t& R_PointInLeaf(const world_t& world, Vec3 point) {
    bspNode_t* node = &world.nodes.front();
    while (!node->IsLeaf())
        node = node->children[node->plane->Distance(point) > 0 ? 0 : 1];
    return *node;
}

ClusterRow R_ClusterPVS(const world_t& world, int cluster) {
    return ClusterRowOf(world, world.vis, cluster);
}

bspNode_t& R_PointInLeaf(Vec3 point) {
    if (!trWorld.world)
        Sys::Drop("R_PointInLeaf: bad model");
    return R_PointInLeaf(*trWorld.world, point);
}

bool R_inPVS(Vec3 p1, Vec3 p2) {
    return SeenIn(&world_t::vis, p1, p2);
}

bool R_inPVVS(Vec3 p1, Vec3 p2) {
    return SeenIn(&world_t::visvis, p1, p2);
}

#include "engine/renderer/world/visibility.h"

#include <climits>

#include "common/errors.h"
#include "engine/renderer/world/tr_world.h"

namespace {

ClusterRow RowOf(const world_t& world, std::span<const uint8_t> table, int cluster) {
    if (table.empty() || cluster < 0 || cluster >= world.numClusters)
        return {world.novis, static_cast<int>(world.novis.size() * CHAR_BIT)};
    const size_t size = world.clusterBytes;
    return {table.subspan(cluster * size, size), world.numClusters};
}

} // namespace

bspNode_t& R_PointInLeaf(const world_t& world, Vec3 point) {
    bspNode_t* node = &world.nodes.front();
    while (!node->IsLeaf())
        node = node->children[node->plane->Distance(point) > 0 ? 0 : 1];
    return *node;
}

ClusterRow R_ClusterPVS(const world_t& world, int cluster) {
    return RowOf(world, world.vis, cluster);
}

ClusterRow R_ClusterPVVS(const world_t& world, int cluster) {
    return RowOf(world, world.visvis, cluster);
}

bspNode_t& R_PointInLeaf(Vec3 point) {
    if (!trWorld.world)
        Sys::Drop("R_PointInLeaf: bad model");
    return R_PointInLeaf(*trWorld.world, point);
}

bool R_inPVS(Vec3 p1, Vec3 p2) {
    const int from = R_PointInLeaf(p1).cluster;
    return R_ClusterPVS(*trWorld.world, from).Sees(R_PointInLeaf(p2).cluster);
}

bool R_inPVVS(Vec3 p1, Vec3 p2) {
    const int from = R_PointInLeaf(p1).cluster;
    return R_ClusterPVVS(*trWorld.world, from).Sees(R_PointInLeaf(p2).cluster);
}

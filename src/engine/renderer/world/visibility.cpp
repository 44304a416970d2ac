#include "engine/renderer/world/visibility.h"

#include <climits>

#include "common/errors.h"
#include "engine/renderer/world/tr_world.h"

bspNode_t& R_PointInLeaf(const world_t& world, Vec3 point) {
    bspNode_t* node = &world.nodes.front();
    while (!node->IsLeaf())
        node = node->children[node->plane->Distance(point) > 0 ? 0 : 1];
    return *node;
}

ClusterRow R_ClusterPVS(const world_t& world, int cluster) {
    if (world.vis.empty() || cluster < 0 || cluster >= world.numClusters)
        return {world.novis, static_cast<int>(world.novis.size() * CHAR_BIT)};
    const size_t size = world.clusterBytes;
    return {world.vis.subspan(cluster * size, size), world.numClusters};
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

// A table of the answers would take cubic time to make at every load. One answer takes one pass over a row.
bool R_inPVVS(Vec3 p1, Vec3 p2) {
    const int from = R_PointInLeaf(p1).cluster;
    const int to = R_PointInLeaf(p2).cluster;
    const world_t& world = *trWorld.world;
    const ClusterRow row = R_ClusterPVS(world, from);
    if (row.Sees(to))
        return true;

    for (int between = 0; between < world.numClusters; between++) {
        if (row.Sees(between) && R_ClusterPVS(world, between).Sees(to))
            return true;
    }
    return false;
}

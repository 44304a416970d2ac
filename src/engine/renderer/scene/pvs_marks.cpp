/*
 * Marks the leaves that the view's cluster can see, together with their ancestors, and keeps the
 * marks of several clusters in the slots of tr.pvs. Marking copies the slot's count into a node,
 * so raising that count unmarks the whole tree without a visit to any node. R_MarkLeaves reuses a
 * slot that holds the view's cluster, or else takes one and has it filled.
 */
#include "engine/renderer/scene/pvs_marks.h"

#include <algorithm>
#include <utility>

#include "engine/core/log.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_walk.h"
#include "engine/renderer/world/visibility.h"

namespace {

Cvar::Modified<BoolCvar> r_showCluster("r_showCluster", "Print the view's cluster when it changes", Cvar::NONE, false);

/// The mask cannot hide an area that it has no bit for.
bool IsAreaHidden(int area) {
    const areaMask_t& mask = tr.refdef.areaMask;
    const size_t byte = static_cast<size_t>(area) / 8;
    // A set bit hides its area: area 10 is bit 2 of byte 1. Area -1 is hidden whatever the mask
    // says.
    return area == -1 || (byte < mask.size() && mask[byte] >> area % 8 & 1);
}

bool IsLeafVisible(const world_t& world, const ClusterRow& row, const bspNode_t& leaf) {
    // For a leaf whose cluster is outside the table, the area mask alone decides.
    const bool inTable = !world.vis.empty() && leaf.cluster >= 0 && leaf.cluster < world.numClusters;
    return (!inTable || row.Sees(leaf.cluster)) && !IsAreaHidden(leaf.area);
}

/// Nothing is hidden from a view outside every cluster, nor with r_novis, not even by the area mask.
bool SeesEverything(bool novis, int cluster) {
    return novis || cluster == -1;
}

/// Makes the slot of the leaf's cluster the current one, if it has one.
bool FindSlot(pvsCache_t& pvs, const bspNode_t& leaf) {
    // An emptied slot holds no value, so it does not match even cluster -1.
    const auto slot = std::find(pvs.visClusters.begin(), pvs.visClusters.end(), leaf.cluster);
    if (slot == pvs.visClusters.end())
        return false;

    const int index = slot - pvs.visClusters.begin();
    if (r_showCluster.Get() && pvs.visClusters[pvs.visIndex] != leaf.cluster)
        Log::Notice("found cluster:%i  area:%i  index:%i", leaf.cluster, leaf.area, index);
    pvs.visIndex = index;
    return true;
}

/// Afterwards no node is marked.
void TakeSlot(pvsCache_t& pvs, int index, const bspNode_t& leaf) {
    pvs.visIndex = index;
    pvs.visClusters[index] = leaf.cluster;
    pvs.visCounts[index]++;
    if (r_showCluster.Get())
        Log::Notice("update cluster:%i  area:%i  index:%i", leaf.cluster, leaf.area, index);
}

void Mark(const pvsCache_t& pvs, bspNode_t& node) {
    node.visCounts[pvs.visIndex] = pvs.visCounts[pvs.visIndex];
}

void MarkCluster(pvsCache_t& pvs, world_t& world, int cluster) {
    if (SeesEverything(pvs.novis, cluster)) {
        for (bspNode_t& node : world.nodes)
            Mark(pvs, node);
        return;
    }

    // Listing marks nothing, so the next ordinary scene must not find the cluster in this slot.
    const bool listing = tr.refdef.rdflags & REFDEF_LEAFLIST;
    if (listing)
        pvs.visClusters[pvs.visIndex].reset();

    const ClusterRow row = R_ClusterPVS(world, cluster);
    for (bspNode_t& leaf : world.Leafs()) {
        if (!IsLeafVisible(world, row, leaf))
            continue;

        if (listing) {
            // A full list drops further leaves, but their surfaces are still added.
            if (world.numLeafList < MAX_LEAF_LIST)
                world.leafList[world.numLeafList++] = &leaf;
            R_AddLeafSurfaces(world, leaf, ALL_PLANE_BITS);
        } else {
            // The climb may stop at a marked node, because the climb that marked it went on
            // through its ancestors. This relies on TakeSlot having raised the count first.
            for (bspNode_t* node = &leaf; node && !pvs.IsMarked(*node); node = node->parent)
                Mark(pvs, *node);
        }
    }
}

} // namespace

void R_MarkLeaves(world_t& world) {
    pvsCache_t& pvs = tr.pvs;
    const bspNode_t& leaf = R_PointInLeaf(world, tr.viewParms.pvsOrigin);
    tr.viewCluster = leaf.cluster;

    const bool showAgain = r_showCluster.TakeModifiedValue().has_value();
    const bool novis = r_novis.Get();
    // The marks depend on r_novis and the area mask, but slots are looked up by cluster alone, so
    // a change of either empties them all. The exchange stands first so that the new r_novis is
    // stored on each call.
    if (std::exchange(pvs.novis, novis) != novis || tr.refdef.areaMaskModified) {
        pvs.visClusters = {};
        tr.markedAreaMask = tr.refdef.areaMask;
        TakeSlot(pvs, 0, leaf);
    } else if (!showAgain && FindSlot(pvs, leaf)) {
        return;
    } else {
        // Slots are replaced in a ring, starting after the current one. A change of r_showCluster
        // also leads here even if the cluster has a slot, so that it is printed again.
        TakeSlot(pvs, (pvs.visIndex + 1) % MAX_VISCOUNTS, leaf);
    }
    MarkCluster(pvs, world, leaf.cluster);
}

// Neither reads nor changes the marks, so it can be asked about any pair of leaves. The area mask
// is tested for `leaf` only, not for `viewLeaf`.
bool R_LeafInPVS(const world_t& world, const bspNode_t& viewLeaf, const bspNode_t& leaf) {
    return SeesEverything(r_novis.Get(), viewLeaf.cluster) ||
           IsLeafVisible(world, R_ClusterPVS(world, viewLeaf.cluster), leaf);
}

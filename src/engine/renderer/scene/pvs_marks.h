#pragma once

#include <optional>

#include "engine/renderer/world/world.h"

/// Which nodes can be seen from each of the last few clusters. A node can if it carries the stamp of that cluster's
/// slot, so nothing is ever cleared, and stepping back into a cluster costs nothing.
struct pvsCache_t {
    /// Whether the node may be seen from the cluster that was marked or found last.
    bool IsMarked(const bspNode_t& node) const { return node.visCounts[visIndex] == visCounts[visIndex]; }

    int visIndex;
    std::array<std::optional<int>, MAX_VISCOUNTS> visClusters;
    std::array<int, MAX_VISCOUNTS> visCounts;
    bool novis; ///< r_novis, as it was when the slots were marked.
};

/// Makes tr.pvs tell what the view being built may see. A scene with REFDEF_LEAFLIST whose cluster is not in the cache
/// instead has its leafs added to the view at once, and listed in the world.
void R_MarkLeaves(world_t& world);

/// Whether marking for a view whose PVS origin lies in `viewLeaf` would take `leaf`, by its clusters and the scene's
/// area mask. It marks nothing and leaves tr.pvs as it is.
bool R_LeafInPVS(const world_t& world, const bspNode_t& viewLeaf, const bspNode_t& leaf);

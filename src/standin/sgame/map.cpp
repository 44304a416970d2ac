/*
 * Loads a map's collision data and answers how far a box can move and which parts of the map it
 * touches. Both answers start by walking the tree of planes down to the leaves that the box
 * reaches. Sweep then clips one shared trace against the brushes in those leaves and in the placed
 * models, while Place boils the leaves down to the clusters and areas recorded for an entity.
 */
#include "standin/sgame/map.h"

#include <algorithm>
#include <set>

#include "common/errors.h"
#include "common/surface_flags.h"
#include "standin/sdk/files.h"

namespace {

/// A box stops this far short of a side, so that rounding never leaves it inside.
constexpr float GAP = 0.125f;

/// The least and the greatest distance of a box's corners from a plane.
std::pair<float, float> Span(const plane_t& plane, const Bounds& box) {
    float center = plane.Distance(box.Center());
    // Half the box's size, projected onto the normal. For a box 48 high whose center is 10 above a
    // floor plane, the reach is 24 and the span runs from -14 to 34.
    float reach = glm::dot(glm::abs(plane.normal), box.Size() * 0.5f);
    return {center - reach, center + reach};
}

} // namespace

Map::Map(std::string_view name) {
    std::string path = Str::Format("maps/%s.bsp", name);
    auto file = MapFile::Read(AsBytes(Module::ReadPakFile(path).value_or("")), MapUse::COLLISION);
    if (!file)
        Sys::Drop("Cannot read %s: %s", path, file.Error().Describe());
    file_ = *std::move(file);
}

void Map::CollectLeaves(int node, const Bounds& box, std::vector<const dleaf_t*>& leaves) const {
    // A negative child stands for a leaf, not a node, and ends the descent.
    if (node < 0)
        return leaves.push_back(&file_.leafs[LeafOfChild(node)]);
    const dnode_t& fork = file_.nodes[node];
    auto [least, greatest] = Span(file_.planes[fork.planeNum], box);
    // A box that straddles the plane goes down both sides.
    if (greatest >= 0)
        CollectLeaves(fork.children[0], box, leaves);
    if (least < 0)
        CollectLeaves(fork.children[1], box, leaves);
}

std::vector<const dleaf_t*> Map::LeavesIn(const Bounds& box) const {
    std::vector<const dleaf_t*> leaves;
    CollectLeaves(0, box, leaves);
    return leaves;
}

void Map::ClipToBrush(Trace& trace, const dbrush_t& brush, const Bounds& box, Vec3 start, Vec3 move) const {
    if (!(file_.shaders[brush.shaderNum].contentFlags & (CONTENTS_SOLID | CONTENTS_PLAYERCLIP)))
        return;

    // The box is in the brush while it is behind every side: after the last entry and before the first exit.
    std::optional<Trace> entry;
    float exit = 1;
    for (const dbrushside_t& side : file_.Sides(brush)) {
        const plane_t& plane = file_.planes[side.planeNum];
        // The distance of the box's nearest corner: at 0 or more, the whole box is in front of
        // this side.
        float before = Span(plane, {box.mins + start, box.maxs + start}).first;
        float approach = -glm::dot(plane.normal, move);
        if (before >= 0) {
            // A box that moves away or alongside, or ends at least GAP short of this side, cannot
            // enter the brush at all.
            if (approach <= 0 || before - approach >= GAP)
                return;
            // The latest entry counts, as the box must be behind every side. From 10 units away
            // with an approach of 40, the fraction is 9.875 / 40, about 0.247.
            if (float fraction = (before - GAP) / approach; !entry || fraction > entry->fraction)
                entry = {fraction, plane.normal};
        } else if (approach < 0) {
            // Both values are negative, so the fraction is positive: -5 / -20 leaves at 0.25.
            exit = std::min(exit, before / approach);
        }
    }
    // A box that starts behind every side has no entry and is not stopped. One that starts closer
    // than GAP has a negative fraction, which is raised to 0.
    if (entry && entry->fraction < exit && entry->fraction < trace.fraction)
        trace = {std::max(entry->fraction, 0.0f), entry->normal};
}

Trace Map::Sweep(const Bounds& box, Vec3 start, Vec3 move, std::span<const PlacedModel> models) const {
    // The margin exceeds GAP, so a brush that lies just outside the path but should still stop the
    // box is found.
    Vec3 margin(1);
    Bounds swept{box.mins + glm::min(start, start + move) - margin, box.maxs + glm::max(start, start + move) + margin};

    Trace trace;
    for (const dleaf_t* leaf : LeavesIn(swept)) {
        // A brush listed in several leaves is clipped more than once, which is harmless because a
        // trace is replaced only by a shorter one.
        for (int brush : file_.Brushes(*leaf))
            ClipToBrush(trace, file_.brushes[brush], box, start, move);
    }
    for (auto [model, offset] : models) {
        const dmodel_t& record = file_.models[model];
        for (int i = 0; i < record.numBrushes; i++)
            ClipToBrush(trace, file_.brushes[record.firstBrush + i], box, start - offset, move);
    }
    return trace;
}

void Map::Place(entityPlacement_t& placement, const Bounds& box) const {
    std::set<int> clusters, areas;
    for (const dleaf_t* leaf : LeavesIn(box)) {
        if (leaf->cluster >= 0)
            clusters.insert(leaf->cluster);
        if (leaf->area >= 0)
            areas.insert(leaf->area);
    }

    placement.linked = true;
    // The set is sorted, so if the list is too short it takes the lowest clusters, and
    // `lastCluster` gets the highest.
    placement.clusterCount = std::min(static_cast<int>(clusters.size()), MAX_LISTED_CLUSTERS);
    std::copy_n(clusters.begin(), placement.clusterCount, placement.clusters);
    placement.lastCluster = clusters.size() > MAX_LISTED_CLUSTERS ? *clusters.rbegin() : 0;
    placement.originCluster = file_.LeafAt(box.Center()).cluster;
    // Areas 2, 5 and 7 are recorded as 2 and 7; a missing one is -1.
    placement.area = areas.empty() ? -1 : *areas.begin();
    placement.secondArea = areas.size() < 2 ? -1 : *areas.rbegin();
}

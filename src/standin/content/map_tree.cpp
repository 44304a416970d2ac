/*
 * Divides the world into a tree of axial planes and lists in each leaf the surfaces and brushes
 * that reach into it. A cell holding everything is split in two again and again, each half keeping
 * the items that touch it, until no room wall crosses it and it is not too crowded. Nodes, planes,
 * leafs and list entries are appended to the map as the recursion goes, so the numbers it hands
 * out are positions in those tables. The map must come with its world model and brushes filled in
 * and without nodes.
 */
#include "standin/content/map_tree.h"

#include <algorithm>

namespace Content {

namespace {

// A leaf may hold more than this once its longest side is below twice SMALLEST_LEAF. That limit
// also ends the recursion where many surfaces overlap.
constexpr size_t LEAF_SURFACES = 64;
constexpr float SMALLEST_LEAF = 128;
/// A face belongs to the space in front of it.
constexpr float FACE_OFFSET = 0.25f;
/// Leaves solid space around the outermost rooms.
constexpr float MARGIN = 16;

struct Item {
    Bounds bounds;
    // Position in the list the item came from, which is what the leaf lists store.
    int32_t number;
};

struct Split {
    int axis;
    float at;
};

/// A box of space with what reaches into it.
struct Cell {
    Cell Half(Split split, bool upper) const {
        auto within = [&](const std::vector<Item>& items) {
            std::vector<Item> kept;
            for (const Item& item : items) {
                const float low = item.bounds.mins[split.axis], high = item.bounds.maxs[split.axis];
                // An item that only touches the plane from one side goes to that side alone, but a
                // flat one lying in the plane goes to both. For a split at 256, a room from 0 to
                // 256 is kept by the lower half only.
                if (upper ? high > split.at || low == split.at : low < split.at || high == split.at)
                    kept.push_back(item);
            }
            return kept;
        };
        Cell half{bounds, within(rooms), within(surfaces), within(brushes)};
        (upper ? half.bounds.mins : half.bounds.maxs)[split.axis] = split.at;
        return half;
    }

    /// The middle one of the room walls that cross the cell, on the axis that has most.
    std::optional<Split> RoomSplit() const {
        std::optional<Split> best;
        size_t most = 0;
        for (int axis = 0; axis < 3; axis++) {
            std::vector<float> walls;
            for (const Item& room : rooms) {
                for (float wall : {room.bounds.mins[axis], room.bounds.maxs[axis]}) {
                    // Walls on the cell's own border don't count. A wall that has been split on
                    // therefore drops out in both halves, and the recursion ends.
                    if (wall > bounds.mins[axis] && wall < bounds.maxs[axis])
                        walls.push_back(wall);
                }
            }
            if (walls.size() > most) {
                most = walls.size();
                std::ranges::sort(walls);
                // A wall shared by two rooms is in the list twice: 0, 256, 256, 512 gives 256.
                best = Split{axis, walls[most / 2]};
            }
        }
        return best;
    }

    Split Halving() const {
        const Vec3 size = bounds.Size();
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
        return {axis, std::round(bounds.Center()[axis])};
    }

    Bounds bounds;
    std::vector<Item> rooms;
    std::vector<Item> surfaces;
    std::vector<Item> brushes;
};

class TreeBuilder {
public:
    TreeBuilder(MapFile& map, std::span<const MapRoom> rooms) : map_(map), rooms_(rooms) {}

    /// Returns the cell as a node's child.
    int32_t Add(const Cell& cell) {
        if (std::optional<Split> split = cell.RoomSplit())
            return AddNode(cell, *split);
        const Split halving = cell.Halving();
        // Solid cells are never halved, since their surfaces are not listed. A cell 512 long with
        // 65 surfaces is halved, and its halves again if still crowded, but pieces of 128 stay
        // whole.
        const bool crowded = !IsSolid(cell) && cell.surfaces.size() > LEAF_SURFACES &&
                             cell.bounds.Size()[halving.axis] >= 2 * SMALLEST_LEAF;
        // The first cell becomes a node even if nothing calls for a split, so the tree has a root
        // at node 0.
        return crowded || map_.nodes.empty() ? AddNode(cell, halving) : AddLeaf(cell);
    }

private:
    bool IsSolid(const Cell& cell) const { return cell.rooms.empty() && !rooms_.empty(); }

    int32_t AddNode(const Cell& cell, Split split) {
        // The node takes its number before its children are added, which puts parents ahead of
        // them in the table.
        const auto number = static_cast<int32_t>(map_.nodes.size());
        map_.nodes.push_back(
            {static_cast<int32_t>(map_.planes.size()), {}, glm::floor(cell.bounds.mins), glm::ceil(cell.bounds.maxs)});
        map_.planes.push_back({Mat3(1)[split.axis], split.at});
        // The upper half, in front of the plane, is the first child. The result is stored by
        // number afterwards because the recursion may move the nodes in memory.
        const std::array children{Add(cell.Half(split, true)), Add(cell.Half(split, false))};
        map_.nodes[number].children = children;
        return number;
    }

    int32_t AddLeaf(const Cell& cell) {
        dleaf_t leaf{0, 0, glm::floor(cell.bounds.mins), glm::ceil(cell.bounds.maxs), 0, 0, 0, 0};
        if (IsSolid(cell)) {
            // Solid leafs list no surfaces, yet they still get their brushes below.
            leaf.cluster = leaf.area = -1;
        } else {
            List(cell.surfaces, map_.leafSurfaces, leaf.firstLeafSurface, leaf.numLeafSurfaces);
            if (!rooms_.empty()) {
                // No wall crosses the cell any more and rooms don't overlap, so the first room is
                // the one that holds it.
                leaf.cluster = cell.rooms[0].number;
                leaf.area = rooms_[leaf.cluster].area;
            }
        }
        List(cell.brushes, map_.leafBrushes, leaf.firstLeafBrush, leaf.numLeafBrushes);
        map_.leafs.push_back(leaf);
        return LeafOfChild(static_cast<int32_t>(map_.leafs.size() - 1));
    }

    static void List(const std::vector<Item>& items, std::vector<int32_t>& list, int32_t& first, int32_t& count) {
        first = static_cast<int32_t>(list.size());
        count = static_cast<int32_t>(items.size());
        for (const Item& item : items)
            list.push_back(item.number);
    }

    MapFile& map_;
    std::span<const MapRoom> rooms_;
};

void Append(std::vector<Item>& items, const Bounds& bounds) {
    // The number is the count so far, so items must be appended in table order with none left out,
    // not even a surface without vertices.
    items.push_back({bounds, static_cast<int32_t>(items.size())});
}

} // namespace

void BuildTree(MapFile& map, const MapModel& world, std::span<const MapRoom> rooms) {
    // Room walls are split on only when strictly inside the cell. The margin puts the outermost
    // ones there.
    Cell all{{map.models[0].mins - MARGIN, map.models[0].maxs + MARGIN}, {}, {}, {}};
    for (const MapRoom& room : rooms)
        Append(all.rooms, room.bounds);
    for (const MapSurface& surface : world.surfaces) {
        const Bounds bounds = surface.GetBounds();
        const bool isFace = surface.type == MST_PLANAR && !surface.vertices.empty();
        // A wall at x = 256 that faces -x is filed at 255.75, so a split at 256 leaves it in the
        // lower half only. Other surface types stay where they are.
        const Vec3 offset = isFace ? surface.vertices[0].normal * FACE_OFFSET : Vec3(0);
        Append(all.surfaces, {bounds.mins + offset, bounds.maxs + offset});
    }
    for (int brush = 0; brush < map.models[0].numBrushes; brush++) {
        const Bounds bounds = map.BrushBounds(map.brushes[brush]);
        // Grown by one unit, a brush that starts at x = 256 is also listed in the leaf that ends
        // there.
        Append(all.brushes, {bounds.mins - 1.0f, bounds.maxs + 1.0f});
    }
    TreeBuilder(map, rooms).Add(all);
}

} // namespace Content

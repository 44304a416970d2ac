#include "engine/renderer/world/patch_seams.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "engine/core/log.h"

namespace {

/// Points this near on every axis are the same.
constexpr float SAME_POINT = 0.1f;
/// Two points of an edge need this much between them on some axis to take a third.
constexpr float SHORTEST_SEGMENT = 0.01f;

bool IsSamePoint(Vec3 a, Vec3 b) {
    return glm::all(glm::lessThanEqual(glm::abs(a - b), Vec3(SAME_POINT)));
}

/// The first or last row or column of a grid.
struct Edge {
    int Length() const { return isRow ? grid.Width() : grid.Height(); }
    Vec3 Point(int i) const { return (isRow ? grid.At(Line(), i) : grid.At(i, Line())).xyz; }
    float& Error(int i) const { return isRow ? grid.columnErrors[i] : grid.rowErrors[i]; }

    /// Its number among the rows or columns.
    int Line() const { return isLast ? (isRow ? grid.Height() : grid.Width()) - 1 : 0; }

    /// An edge that meets itself cannot say which of its points a neighbour's stands for.
    bool HasMergedPoints() const {
        for (int i = 1; i < Length() - 1; i++) {
            for (int j = i + 1; j < Length() - 1; j++) {
                if (IsSamePoint(Point(i), Point(j)))
                    return true;
            }
        }
        return false;
    }

    PatchGrid& grid;
    bool isRow;
    bool isLast;
};

std::array<Edge, 4> EdgesOf(PatchGrid& grid) {
    return {{{grid, true, false}, {grid, true, true}, {grid, false, false}, {grid, false, true}}};
}

void ForEachEdgePoint(PatchGrid& grid, auto visit) {
    for (const Edge& edge : EdgesOf(grid)) {
        for (int i = 0; i < edge.Length(); i++)
            visit(edge.Point(i));
    }
}

/// Patches with one LOD origin and radius. A whole terrain can be one group, so each patch finds its neighbours by
/// the places of their edge points.
class Group {
public:
    explicit Group(std::vector<PatchGrid*> grids) : grids_(std::move(grids)) {
        for (int i = 0; i < Size(); i++)
            NoteEdges(i);
    }

    int Size() const { return static_cast<int>(grids_.size()); }
    PatchGrid& operator[](int member) { return *grids_[member]; }

    /// Call it again when the member's edges have gained points.
    void NoteEdges(int member) {
        if (Size() == 1)
            return;
        ForEachEdgePoint(*grids_[member], [&](Vec3 point) {
            std::vector<int>& members = cells_[Key(CellOf(point))];
            if (members.empty() || members.back() != member)
                members.push_back(member);
        });
    }

    /// In order, at least every member that shares an edge point with this one, and itself.
    std::vector<int> Neighbours(int member) const {
        std::vector<int> found{member};
        ForEachEdgePoint(*grids_[member], [&](Vec3 point) {
            // With a margin for rounding, a point's equals lie in up to two cells on each axis.
            const glm::ivec3 low = CellOf(point - 2 * SAME_POINT);
            const glm::ivec3 high = CellOf(point + 2 * SAME_POINT);
            for (int x = low.x; x <= high.x; x++) {
                for (int y = low.y; y <= high.y; y++) {
                    for (int z = low.z; z <= high.z; z++) {
                        if (const auto cell = cells_.find(Key({x, y, z})); cell != cells_.end())
                            found.insert(found.end(), cell->second.begin(), cell->second.end());
                    }
                }
            }
        });
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

private:
    static constexpr float CELL_SIZE = 8;

    /// Round coordinates, which are the usual ones, lie in the middle of a cell.
    static glm::ivec3 CellOf(Vec3 point) {
        const Vec3 cell = glm::floor(point / CELL_SIZE + 0.5f);
        return {SaturateCast<int16_t>(cell.x), SaturateCast<int16_t>(cell.y), SaturateCast<int16_t>(cell.z)};
    }

    static int64_t Key(glm::ivec3 cell) { return (int64_t{cell.x} << 32) + (int64_t{cell.y} << 16) + cell.z; }

    std::vector<PatchGrid*> grids_;
    std::unordered_map<int64_t, std::vector<int>> cells_;
};

std::vector<Group> FormGroups(std::span<PatchGrid> grids) {
    std::map<std::array<float, 4>, std::vector<PatchGrid*>> members;
    for (PatchGrid& grid : grids) {
        if (IsFinite(grid.lodOrigin) && std::isfinite(grid.lodRadius))
            members[{grid.lodOrigin.x, grid.lodOrigin.y, grid.lodOrigin.z, grid.lodRadius}].push_back(&grid);
    }

    std::vector<Group> groups;
    for (auto& entry : members)
        groups.emplace_back(std::move(entry.second));
    return groups;
}

/// If an edge of `grid` goes straight from `first` to `last`, makes it pass through `middle`.
bool InsertBetween(PatchGrid& grid, Vec3 first, Vec3 middle, Vec3 last, float lodError) {
    for (const Edge& edge : EdgesOf(grid)) {
        for (int i = 1; i < edge.Length() && edge.Length() < MAX_GRID_SIZE; i++) {
            const Vec3 from = edge.Point(i - 1);
            const Vec3 to = edge.Point(i);
            if (IsSamePoint(from, first) && IsSamePoint(to, last) &&
                glm::any(glm::greaterThanEqual(glm::abs(to - from), Vec3(SHORTEST_SEGMENT)))) {
                (edge.isRow ? R_GridInsertColumn : R_GridInsertRow)(grid, i, edge.Line(), middle, lodError);
                return true;
            }
        }
    }
    return false;
}

/// Gives `target` one vertex of `source` that it lacks, if there is one.
bool R_StitchPatchPair(PatchGrid& source, PatchGrid& target) {
    for (const int step : {1, -1}) {
        for (const Edge& edge : EdgesOf(source)) {
            if (edge.HasMergedPoints())
                continue;
            const int last = edge.Length() - 1;
            for (int i = step > 0 ? 1 : last - 1; i > 0 && i < last; i += 2 * step) {
                if (InsertBetween(target, edge.Point(i - step), edge.Point(i), edge.Point(i + step), edge.Error(i)))
                    return true;
            }
        }
    }
    return false;
}

/// Returns the number of cracks closed. A patch that grows may open one towards its other neighbours.
int R_StitchPatchCracks(Group& group) {
    int count = 0;
    std::vector<bool> stitched(group.Size());
    for (int before = -1; before != count;) {
        before = count;
        for (int source = 0; source < group.Size(); source++) {
            if (stitched[source])
                continue;
            stitched[source] = true;
            for (const int target : group.Neighbours(source)) {
                const int earlier = count;
                while (R_StitchPatchPair(group[source], group[target]))
                    count++;
                if (count != earlier) {
                    stitched[target] = false;
                    group.NoteEdges(target);
                }
            }
        }
    }
    return count;
}

/// Returns whether the two share an inner point of their edges.
bool CopySharedErrors(PatchGrid& source, PatchGrid& target) {
    bool shared = false;
    for (const Edge& from : EdgesOf(source)) {
        for (const Edge& to : EdgesOf(target)) {
            if (from.HasMergedPoints() || to.HasMergedPoints())
                continue;
            for (int i = 1; i < from.Length() - 1; i++) {
                for (int j = 1; j < to.Length() - 1; j++) {
                    if (IsSamePoint(from.Point(i), to.Point(j))) {
                        to.Error(j) = from.Error(i);
                        shared = true;
                    }
                }
            }
        }
    }
    return shared;
}

/// Spreads the errors depth first from each patch that has not been reached.
void R_FixSharedVertexLodErrors(Group& group) {
    std::vector<bool> fixed(group.Size());
    std::vector<std::pair<int, int>> pending;
    auto fix = [&](int source) {
        fixed[source] = true;
        const std::vector<int> targets = group.Neighbours(source);
        for (auto target = targets.rbegin(); target != targets.rend(); ++target)
            pending.emplace_back(source, *target);
    };

    for (int first = 0; first < group.Size(); first++) {
        if (!fixed[first])
            fix(first);
        while (!pending.empty()) {
            const auto [source, target] = pending.back();
            pending.pop_back();
            if (!fixed[target] && CopySharedErrors(group[source], group[target]))
                fix(target);
        }
    }
}

} // namespace

void R_JoinPatches(std::span<PatchGrid> grids, bool stitch) {
    std::vector<Group> groups = FormGroups(grids);
    if (stitch) {
        Log::Debug("...stitching LoD cracks");
        int count = 0;
        for (Group& group : groups)
            count += R_StitchPatchCracks(group);
        Log::Debug("stitched %d LoD cracks", count);
    }
    for (Group& group : groups)
        R_FixSharedVertexLodErrors(group);
}

#include "engine/renderer/world/cube_probes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/world/tr_world.h"
#include "engine/renderer/world/visibility.h"

namespace {

/// A leaf's probe serves only if the leaf's cluster sees the cluster of the leaf's own centre.
bool SeesItsCentre(const world_t& world, const bspNode_t& leaf) {
    const int centre = R_PointInLeaf(world, leaf.bounds.Center()).cluster;
    return R_ClusterPVS(world, leaf.cluster).Sees(centre);
}

int ProbeOfLeaf(const world_t& world, const CubeProbeMap& placed, const bspNode_t& leaf) {
    if (!R_LeafTakesCubeProbe(world, leaf))
        return -1;
    const auto found = placed.find(&leaf);
    if (found == placed.end() || !SeesItsCentre(world, leaf))
        return -1;
    return static_cast<int>(found->second);
}

/// The corners of a cell, in the order in which equally near ones are taken.
constexpr std::array<glm::ivec3, 8> CORNER_OFFSETS = {{
    {0, 0, 0},
    {0, 0, 1},
    {0, 1, 0},
    {0, 1, 1},
    {1, 0, 0},
    {1, 0, 1},
    {1, 1, 0},
    {1, 1, 1},
}};

struct Corner {
    glm::dvec3 coordinates; ///< Not limited to the grid.
    uint32_t probe;
    double distance; ///< In cells, from the position.
};

/// A coordinate outside the grid, below it too, takes the last cell of its axis.
uint32_t Limited(double coordinate, uint32_t size) {
    const auto cell = static_cast<uint64_t>(static_cast<int64_t>(coordinate));
    return cell < size ? static_cast<uint32_t>(cell) : size - 1;
}

std::array<Corner, 8> CornersAround(Vec3 position) {
    const CubeProbeGrid& grid = trWorld.cubeProbeGrid;
    const Vec3 mins = trWorld.world->nodes.front().bounds.mins;
    // Far points and NaN become whole numbers that a cast can take; they land on the grid's last cells.
    const auto along = [&](int axis) {
        const double cells = (double{position[axis]} - mins[axis]) * (1.0 / grid.spacing);
        return std::isfinite(cells) ? std::clamp(cells, -1e12, 1e12) : 0.0;
    };
    const glm::dvec3 place(along(0), along(1), along(2));
    const glm::dvec3 base = glm::trunc(place);

    std::array<Corner, 8> corners;
    for (size_t i = 0; i < corners.size(); i++) {
        const glm::dvec3 at = base + glm::dvec3(CORNER_OFFSETS[i]);
        const uint64_t cell =
            Limited(at.x, grid.size.x) +
            uint64_t{grid.size.x} * (Limited(at.y, grid.size.y) + grid.size.y * Limited(at.z, grid.size.z));
        corners[i] = {at, trWorld.cubeProbeCells[cell], glm::length(place - at)};
    }
    std::stable_sort(corners.begin(), corners.end(),
                     [](const Corner& a, const Corner& b) { return a.distance < b.distance; });
    return corners;
}

/// Inverse distances, so that the nearer probe weighs more. Probes at the point itself share everything; that
/// includes the case where every distance is 0.
void WeighByNearness(std::span<const float> distances, std::span<float> weights) {
    const auto atPoint = static_cast<size_t>(std::count(distances.begin(), distances.end(), 0.0f));
    double sum = 0;
    for (float distance : distances)
        sum += distance > 0 ? 1.0 / distance : 0.0;
    for (size_t k = 0; k < distances.size(); k++) {
        if (atPoint > 0)
            weights[k] = distances[k] == 0 ? 1.0f / static_cast<float>(atPoint) : 0.0f;
        else
            weights[k] = static_cast<float>(1.0 / distances[k] / sum);
    }
}

} // namespace

void R_ResetCubeProbes() {
    trWorld.cubeProbes.clear();
    trWorld.cubeProbes.push_back({Vec3(0), trImages.whiteCubeImage});
}

bool R_LeafTakesCubeProbe(const world_t& world, const bspNode_t& leaf) {
    if (leaf.area == -1 || leaf.numMarkSurfaces == 0)
        return false;
    const std::span<bspSurface_t*> surfaces = world.ViewSurfaces(leaf);
    return std::any_of(surfaces.begin(), surfaces.end(),
                       [](const bspSurface_t* surface) { return surface && HasBounds(*surface->data); });
}

CubeProbeMap R_PlaceCubeProbes(const world_t& world, uint32_t spacing) {
    CubeProbeMap placed;
    std::vector<Vec3> centres;
    for (const bspNode_t& node : world.nodes) {
        if (!node.IsLeaf() || !R_LeafTakesCubeProbe(world, node))
            continue;
        const Vec3 centre = node.bounds.Center();
        const bool near = std::any_of(centres.begin(), centres.end(),
                                      [&](Vec3 other) { return glm::distance(other, centre) <= spacing; });
        if (near)
            continue;
        centres.push_back(centre);
        placed[&node] = static_cast<uint32_t>(trWorld.cubeProbes.size());
        trWorld.cubeProbes.push_back({centre, nullptr});
    }
    return placed;
}

int R_FindNearestCubeMapForGrid(const world_t& world, const CubeProbeMap& placed, Vec3 point, const bspNode_t& node) {
    // Depth first, the side of the point before the other; a stack, since a tree may be deep.
    std::vector<const bspNode_t*> pending = {&node};
    while (!pending.empty()) {
        const bspNode_t* next = pending.back();
        pending.pop_back();
        if (next->IsLeaf()) {
            if (const int probe = ProbeOfLeaf(world, placed, *next); probe >= 0)
                return probe;
            continue;
        }
        const bool front = next->plane->Distance(point) > 0;
        pending.push_back(next->children[front ? 1 : 0]);
        pending.push_back(next->children[front ? 0 : 1]);
    }
    return -1;
}

void R_FillCubeProbeGrid(const CubeProbeMap& placed) {
    const world_t& world = *trWorld.world;
    const CubeProbeGrid& grid = trWorld.cubeProbeGrid;
    const Vec3 mins = world.nodes.front().bounds.mins;
    size_t cell = 0;
    for (uint32_t z = 0; z < grid.size.z; z++) {
        for (uint32_t y = 0; y < grid.size.y; y++) {
            for (uint32_t x = 0; x < grid.size.x; x++) {
                const Vec3 corner = mins + Vec3(x, y, z) * static_cast<float>(grid.spacing);
                const int probe = R_FindNearestCubeMapForGrid(world, placed, corner, world.nodes.front());
                trWorld.cubeProbeCells[cell++] = probe < 0 ? 0 : static_cast<uint32_t>(probe);
            }
        }
    }
}

void R_GetNearestCubeMaps(Vec3 position, std::span<const cubemapProbe_t*> probes, std::span<float> weights,
                          std::span<Vec3> cells) {
    const size_t count = std::min({probes.size(), weights.size(), size_t{8}});
    if (count == 0)
        return;
    const cubemapProbe_t* fallback = trWorld.cubeProbes.empty() ? nullptr : &trWorld.cubeProbes.front();
    if (!trWorld.world || trWorld.cubeProbeCells.empty() || !fallback) {
        std::fill_n(probes.begin(), count, fallback);
        std::fill_n(weights.begin(), count, 1.0f / count);
        return;
    }

    const std::array<Corner, 8> corners = CornersAround(position);
    std::array<float, 8> distances{};
    for (size_t k = 0; k < count; k++) {
        // The cache reader and the build keep cells within the probes; this only keeps a slip from reading astray.
        const bool exists = corners[k].probe < trWorld.cubeProbes.size();
        probes[k] = exists ? &trWorld.cubeProbes[corners[k].probe] : fallback;
        distances[k] = glm::distance(position, probes[k]->origin);
        if (k < cells.size())
            cells[k] = Vec3(corners[k].coordinates);
    }
    WeighByNearness(std::span(distances).first(count), weights.first(count));
}

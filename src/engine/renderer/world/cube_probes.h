#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "engine/renderer/world/world.h"

struct image_t;

/// The view (forward, left, up) of each face of a probe, in the order of the cube map's layers.
inline constexpr std::array<Axis, 6> CUBE_FACE_AXES = {
    Axis(Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, -1, 0)),  Axis(Vec3(-1, 0, 0), Vec3(0, 0, -1), Vec3(0, -1, 0)),
    Axis(Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1)),  Axis(Vec3(0, -1, 0), Vec3(-1, 0, 0), Vec3(0, 0, -1)),
    Axis(Vec3(0, 0, 1), Vec3(-1, 0, 0), Vec3(0, -1, 0)), Axis(Vec3(0, 0, -1), Vec3(1, 0, 0), Vec3(0, -1, 0)),
};

/// A point of the world from which the surroundings are kept as a cube map, for static reflections.
struct cubemapProbe_t {
    Vec3 origin;
    image_t* cubemap; ///< Null until the probe is rendered or loaded.
};

/// The leaf in which each placed probe lies, by probe index. It exists only while probes are built.
using CubeProbeMap = std::unordered_map<const bspNode_t*, uint32_t>;

/// Leaves only the default probe, entry 0: the world's origin with a white cube map. Every map load and build
/// starts with it, so that reflecting surfaces always have a probe to show.
void R_ResetCubeProbes();

/// Whether a leaf can hold a probe: it is in an area and shows a surface of the world's geometry.
bool R_LeafTakesCubeProbe(const world_t& world, const bspNode_t& leaf);

/// Appends a probe at the centre of each leaf that can hold one and whose centre is farther than `spacing` from the
/// centre of every leaf that already has one. Returns the leaf of each.
CubeProbeMap R_PlaceCubeProbes(const world_t& world, uint32_t spacing);

/// The probe of a leaf below `node` that sees its own centre, the leaf of `point` first, or -1.
int R_FindNearestCubeMapForGrid(const world_t& world, const CubeProbeMap& placed, Vec3 point, const bspNode_t& node);

/// Sets each cell of the loaded world's grid to the probe found from its corner, or to 0.
void R_FillCubeProbeGrid(const CubeProbeMap& placed);

/// The probes of the grid cells around `position`, nearest first, one for each entry of `probes`, up to 8. The
/// weights sum to 1 and go by the inverse of each probe's distance from `position`, so that a nearer probe weighs
/// more; at a probe's origin only the probes standing there count, in equal shares. `cells`, when given, gets the grid
/// coordinates of each chosen corner. Without a world or a grid every entry is the default probe; without probes it is
/// null.
void R_GetNearestCubeMaps(Vec3 position, std::span<const cubemapProbe_t*> probes, std::span<float> weights,
                          std::span<Vec3> cells = {});

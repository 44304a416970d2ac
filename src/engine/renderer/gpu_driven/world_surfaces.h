#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/renderer/gpu_driven/generation.h"

struct drawSurf_t;
struct StageSurface;
struct IBO_t;
struct shader_t;
struct srfVert_t;
struct surface_t;
struct trRefEntity_t;
struct VBO_t;

/// The material that a collected surface's stages are grouped by: its remap when it has one. Null for a surface that
/// the material system leaves to the other passes: of an entity, a sky, a portal or an autosprite.
const shader_t* WorldMaterialOf(const drawSurf_t& drawSurface, const trRefEntity_t& world);

/// What a world surface draws from the map's static buffers, whatever the settings that choose them for the ordinary
/// path, and the sphere that the culling tests.
struct StaticRange {
    VBO_t* vbo = nullptr;
    IBO_t* ibo = nullptr;
    uint32_t firstIndex = 0;
    uint32_t count = 0;
    BoundingSphere sphere;
};

/// Nothing for a surface that draws nothing there: a flare, an empty surface, one without a static copy.
std::optional<StaticRange> StaticRangeOf(const surface_t& surface);

/// The sphere that the culling tests a portal with: centred on the mean of the vertices, not on their bounds, and
/// reaching the farthest one.
BoundingSphere PortalSphere(std::span<const srfVert_t> vertices);

/// PortalSphere of a surface's vertices, or its own sphere when it keeps none on the CPU.
BoundingSphere PortalSphereOf(const surface_t& surface);

/// Lists in the material the images that a world stage samples, each given its bindless handle: each bundle's video
/// or its images, the light and deluxe images that a light-mapped stage on this surface takes (for every kind), and
/// the light tiles under the tiled renderer. Drops when a handle cannot be made.
void CollectStageTextures(Material& material, const StageSurface& surface);

/// A stage of a grouped surface: its material, or none when the material system does not draw it.
struct SurfaceStage {
    bool drawn = false;
    uint32_t pack = 0;
    uint32_t materialID = 0;
    bool dynamic = false;
    // Known once the world is laid out.
    MaterialBlock block;
    uint32_t drawCommandID = 0;
    /// Its block holds its values, which a static stage then keeps.
    bool initialized = false;
};

/// Calls `visit(surface, stage)` with the indexes of each drawn stage given to `material` of pack `pack`, in the order
/// of its surfaces: the order in which its blocks and draw commands are handed out. `surfaces` are those that
/// `material` counts in.
template <class Surface, class Visit>
void ForEachStageOf(const Material& material, uint32_t pack, std::span<Surface> surfaces, Visit visit) {
    for (const uint32_t s : material.surfaces) {
        const std::vector<SurfaceStage>& stages = surfaces[s].stages;
        for (uint32_t i = 0; i < stages.size(); i++) {
            if (stages[i].drawn && stages[i].pack == pack && stages[i].materialID == material.id)
                visit(s, i);
        }
    }
}

struct GroupedSurface {
    const drawSurf_t* drawSurface = nullptr;
    const shader_t* material = nullptr; ///< After remapping.
    StaticRange range;
    std::vector<SurfaceStage> stages; ///< One for each stage of the draw surface's own material.
};

struct WorldGrouping {
    MaterialPacks packs;
    std::vector<GroupedSurface> surfaces;
    uint32_t descriptors = 0; ///< The grouped surfaces that are no other's depth pre-pass.
};

/// The first pass of generation: every stage of the world's surfaces that the material system draws, given to a
/// material. Marks those stages with their dynamic flags, which stay set once set.
WorldGrouping GroupWorldSurfaces(std::span<const drawSurf_t> drawSurfaces, const trRefEntity_t& world);

/// What the buffers of the culling hold for a grouped world.
struct WorldLayout {
    BlockLayout blocks;
    BatchLayout batches;
    uint32_t descriptorWords = 0; ///< Of one surface.
    std::vector<uint32_t> descriptors;
    /// Those of every view and frame, one copy after the other, all disabled.
    std::vector<SurfaceCommand> surfaceCommands;
    /// Each stage whose block is written every frame, once, as (surface, stage).
    std::vector<std::array<uint32_t, 2>> dynamicStages;
};

/// The second and third passes of generation, apart from the uniforms: each drawn stage's block and draw command,
/// from the static range of its surface, then the batches, the descriptors and the surface commands. A descriptor has
/// a slot for each of `maxStages` stages and one for a depth pre-pass.
WorldLayout LayOutWorld(WorldGrouping& grouping, int maxStages);

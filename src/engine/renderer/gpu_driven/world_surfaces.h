#pragma once

#include <cstdint>
#include <optional>

#include "engine/renderer/gpu_driven/generation.h"

struct drawSurf_t;
struct StageSurface;
struct IBO_t;
struct shader_t;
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

/// Lists in the material the images that a world stage samples, each given its bindless handle: each bundle's video
/// or its images, the light and deluxe images that a light-mapped stage on this surface takes (for every kind), and
/// the light tiles under the tiled renderer. Drops when a handle cannot be made.
void CollectStageTextures(WorldMaterial& material, const StageSurface& surface);

/*
 * Ties the front end to the material system through two hooks: one sorts the surfaces met while
 * the world is recorded, the other builds the world's materials on demand. It also computes the
 * bounding spheres that portals are culled with.
 */
#include "engine/renderer/gpu_driven/generate.h"

#include <algorithm>

#include "engine/renderer/gl/config.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/world_recording.h"
#include "engine/renderer/world/surfaces.h"

namespace {

/// What R_AddDrawSurf adds while the world is recorded: the surfaces that the material system leaves to the front end.
void TakeDrawSurf(drawSurf_t& added) {
    // The first match wins, so a sky that is also a portal counts as sky only. A surface that
    // matches none is not kept here.
    const shader_t* material = added.shader;
    if (material->isSky) {
        if (std::ranges::find(materialSystem.skyShaders, material) == materialSystem.skyShaders.end())
            materialSystem.skyShaders.push_back(material);
    } else if (material->isPortal) {
        // Kept by address, so the entry is valid only as long as the added surface itself.
        materialSystem.pendingPortalDrawSurfs.push_back(&added);
    } else if (material->autoSpriteMode != 0) {
        drawSurf_t& copy = materialSystem.autospriteDrawSurfs.emplace_back(added);
        // The companion lies in this frame's list.
        copy.depthSurface = nullptr;
    }
}

void PrepareWorldMaterials() {
    // Makes repeated calls cheap: generation runs only while no built world is marked.
    if (!materialSystem.worldMaterialsBuilt)
        materialSystem.GenerateWorldMaterials();
}

} // namespace

void R_HookMaterialSystem() {
    r_worldRecording = {.active = false, .take = TakeDrawSurf};
    R_PrepareWorldMaterials = glConfig2.materialSystemInUse ? PrepareWorldMaterials : nullptr;
}

void R_RestartPrograms() {
    materialSystem.DropWorld();
    GLSL_RestartGPUShaders();
}

BoundingSphere PortalSphere(std::span<const srfVert_t> vertices) {
    // Also keeps the division below from meeting a count of 0.
    if (vertices.empty())
        return {};
    // Vertices at x = 0, 0 and 3 give the centre 1 and the radius 2, where the middle of the
    // bounds would be 1.5.
    Vec3 sum(0);
    for (const srfVert_t& vertex : vertices)
        sum += vertex.xyz;
    const double scale = 1.0 / static_cast<double>(vertices.size());
    const Vec3 centre(static_cast<float>(sum.x * scale), static_cast<float>(sum.y * scale),
                      static_cast<float>(sum.z * scale));
    float radius = 0;
    for (const srfVert_t& vertex : vertices)
        radius = std::max(radius, glm::distance(centre, vertex.xyz));
    return {.origin = centre, .radius = radius};
}

BoundingSphere PortalSphereOf(const surface_t& surface) {
    // Vertices take precedence over a stored sphere. Each check guards the cast after it; a
    // surface with neither gets the default sphere.
    if (HasTriangles(surface))
        return PortalSphere(static_cast<const srfTriangles_t&>(surface).verts);
    if (HasBounds(surface)) {
        const auto& bounded = static_cast<const srfBounded_t&>(surface);
        return {.origin = bounded.origin, .radius = bounded.radius};
    }
    return {};
}

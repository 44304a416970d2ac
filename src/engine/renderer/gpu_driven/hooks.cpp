#include "engine/renderer/gpu_driven/hooks.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "engine/renderer/backend/depth_pyramid.h"
#include "engine/renderer/backend/frame.h"
#include "engine/renderer/backend/view.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/gpu_driven/stage_data.h"
#include "engine/renderer/gpu_driven/views.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/world_recording.h"

namespace {

/// What R_AddDrawSurf adds while the world is recorded: the surfaces that the material system leaves to the front end.
void TakeDrawSurf(drawSurf_t& added) {
    const shader_t* material = added.shader;
    // A sky by the material that is drawn, as the grouping and the tesselator take it.
    if (const shader_t* drawn = &material->Drawn(); drawn->isSky) {
        if (std::ranges::find(materialSystem.skyShaders, drawn) == materialSystem.skyShaders.end())
            materialSystem.skyShaders.push_back(drawn);
    } else if (material->isPortal) {
        materialSystem.pendingPortalDrawSurfs.push_back(&added);
    } else if (material->autoSpriteMode != 0) {
        drawSurf_t& copy = materialSystem.autospriteDrawSurfs.emplace_back(added);
        // The companion lies in this frame's list.
        copy.depthSurface = nullptr;
    }
}

/// The static stages of the materials that sample the image, their blocks marked for writing anew.
std::vector<std::pair<const Material*, std::array<uint32_t, 2>>> StaticStagesSampling(const image_t& image) {
    std::vector<std::pair<const Material*, std::array<uint32_t, 2>>> found;
    for (uint32_t p = 0; p < MATERIAL_PACKS; p++) {
        for (Material& material : materialSystem.materialPacks[p].materials) {
            if (material.stride == 0 || std::ranges::find(material.textures, &image) == material.textures.end())
                continue;
            material.texturesResident = false;
            ForEachStageOf(material, p, std::span(materialSystem.surfaces), [&](uint32_t s, uint32_t i) {
                MaterialSurface& surface = materialSystem.surfaces[s];
                if (surface.stages[i].dynamic)
                    return;
                surface.stages[i].initialized = false;
                found.push_back({&material, {s, i}});
            });
        }
    }
    return found;
}

/// A static block keeps the handle that it was written with, and the renewed texture has another: each block of a
/// material that samples it is written again. Dynamic blocks take the new handle with their next frame.
void RewriteBlocksSampling(const image_t& image) {
    if (!materialSystem.DrawsWorld())
        return;
    const auto stages = StaticStagesSampling(image);
    if (stages.empty())
        return;
    std::vector<uint32_t> blocks(materialSystem.dynamicDrawSurfsOffset, 0);
    materialsSSBO.Bind(GL_SHADER_STORAGE_BUFFER);
    for (const auto& [material, at] : stages) {
        MaterialSurface& surface = materialSystem.surfaces[at[0]];
        UpdateSurfaceData(blocks, *material, surface, at[1]);
        const uint32_t word = surface.stages[at[1]].block.word;
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, GLintptr{4} * word, GLsizeiptr{4} * material->stride,
                        blocks.data() + word);
    }
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

void PrepareWorldMaterials() {
    if (!materialSystem.worldMaterialsBuilt)
        materialSystem.GenerateWorldMaterials();
}

void MarkFrameStart() {
    materialSystem.frameStart = true;
}

void CullWorld(const WorldCulling& culling) {
    materialSystem.CullSurfaces(culling);
}

void RenderWorld(int fromSort, int toSort, int viewID) {
    if (materialSystem.DrawsWorld())
        materialSystem.RenderMaterials(fromSort, toSort, static_cast<uint32_t>(viewID));
}

} // namespace

void R_HookMaterialSystem() {
    const bool inUse = glConfig2.materialSystemInUse;
    r_worldRecording = {.buildingWorldMaterials = false, .take = TakeDrawSurf};
    R_PrepareWorldMaterials = inUse ? PrepareWorldMaterials : nullptr;
    R_TextureRenewed = inUse ? RewriteBlocksSampling : nullptr;
    RB_StartWorldMaterialFrame = inUse ? MarkFrameStart : nullptr;
    RB_RenderWorldMaterials = inUse ? RenderWorld : nullptr;
    RB_CullWorldSurfaces = inUse ? CullWorld : nullptr;
    r_gpuWorldViews = inUse ? R_MaterialSystemWorldViews() : gpuWorldViews_t{};
}

void R_RestartPrograms() {
    materialSystem.DropWorld();
    GLSL_RestartGPUShaders();
}

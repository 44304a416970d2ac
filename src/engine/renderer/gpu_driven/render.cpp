#include "engine/renderer/gpu_driven/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stage_sky.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/framebuffer.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/glsl/uniforms.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/gpu_driven/stage_data.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/scene/tr.h"

namespace {

constexpr std::array<Vec3, 6> DEBUG_COLOURS = {Vec3{0.75f, 0.25f, 0.25f}, Vec3{0.75f, 0.75f, 0.25f},
                                               Vec3{0.25f, 0.75f, 0.25f}, Vec3{0.25f, 0.75f, 0.75f},
                                               Vec3{0.25f, 0.25f, 0.75f}, Vec3{0.75f, 0.25f, 0.75f}};

/// The colour of the material `id` of `count`, spread over the six; a count of 0 leaves the id alone.
Vec3 SpreadColour(uint32_t id, uint32_t count) {
    const uint64_t index = count == 0 ? id : uint64_t(DEBUG_COLOURS.size()) * id / count;
    return DEBUG_COLOURS[index % DEBUG_COLOURS.size()];
}

/// The clear program zeroes the counters of one frame with this many groups of 64.
constexpr uint32_t CLEAR_GROUPS = MAX_VIEWS * MAX_COMMAND_COUNTERS / 64;

/// Rewrites the blocks of the dynamic stages, which the first view of each frame draws.
void UpdateDynamicSurfaces(MaterialSystem& system) {
    if (system.dynamicDrawSurfsSize == 0)
        return;
    materialsSSBO.Bind(GL_SHADER_STORAGE_BUFFER);
    uint32_t* mapped =
        materialsSSBO.MapRange(GL_SHADER_STORAGE_BUFFER, system.dynamicDrawSurfsOffset, system.dynamicDrawSurfsSize);
    std::fill_n(mapped, system.dynamicDrawSurfsSize, 0u);
    // The stages count their blocks from the start of the buffer.
    const std::span<uint32_t> materials(mapped - system.dynamicDrawSurfsOffset,
                                        system.dynamicDrawSurfsOffset + system.dynamicDrawSurfsSize);
    for (const auto [surfaceIndex, stageIndex] : system.dynamicStages) {
        MaterialSurface& surface = system.surfaces[surfaceIndex];
        const SurfaceStage& stage = surface.stages[stageIndex];
        if (stage.block.word < system.dynamicDrawSurfsOffset)
            continue; // Not in the mapped region.
        const Material& material = system.materialPacks[stage.pack].materials[stage.materialID];
        UpdateSurfaceData(materials, material, surface, stageIndex);
    }
    materialsSSBO.Unmap();
}

void StartFrame(MaterialSystem& system) {
    system.renderedMaterials.clear();
    UpdateDynamicSurfaces(system);
    ClearCounters(system, system.nextFrame);
    GL_CheckErrors();
    glMemoryBarrier(GL_COMMAND_BARRIER_BIT);
    system.frameStart = false;
}

bool IsColourable(const Material& material) {
    return material.shader &&
           (material.shader == gl_lightMappingShaderMaterial || material.shader == gl_genericShaderMaterial);
}

void SetPolygonOffset(bool on) {
    if (!on) {
        glDisable(GL_POLYGON_OFFSET_FILL);
        return;
    }
    glEnable(GL_POLYGON_OFFSET_FILL);
    GL_PolygonOffset(r_offsetFactor.Get(), r_offsetUnits.Get());
}

void Evict(Material& material) {
    Log::Warn("Making material %u textures non-resident (%u)", material.id, material.textures.size());
    for (const image_t* image : material.textures) {
        if (image->bindlessResident) {
            glMakeTextureHandleNonResidentARB(image->bindlessHandle);
            image->bindlessResident = false;
        }
    }
    material.texturesResident = false;
}

/// The world's materials other than `material` that hold a resident texture.
std::vector<Material*> HoldingOthers(MaterialPacks& packs, const Material& material) {
    std::vector<Material*> holding;
    for (MaterialPack& pack : packs) {
        for (Material& other : pack.materials) {
            const auto resident = [](const image_t* image) { return image->bindlessResident; };
            if (&other != &material && std::ranges::any_of(other.textures, resident))
                holding.push_back(&other);
        }
    }
    return holding;
}

/// Makes resident each of the material's textures that is not, up to the first that the driver finds no room for.
/// Whether none was refused. They count as given out by binding, which can take them back for room of its own.
bool TakeTextures(const Material& material) {
    return std::ranges::all_of(material.textures, [](const image_t* image) { return GL_MakeResidentIfRoom(*image); });
}

} // namespace

bool MakeTexturesResident(Material& material, std::span<Material* const> drawnBefore, MaterialPacks& packs,
                          uint64_t boundBefore) {
    // Binding a texture elsewhere may have given up one of these to make room, which no material is told of.
    if (material.texturesResident &&
        std::ranges::all_of(material.textures, [](const image_t* image) { return image->bindlessResident; }))
        return true;
    // Room is taken from the materials drawn before this one in the frame, and then, since the first of a frame has
    // none, from the others too and from what binding gave out before this material's draw: those drawn or bound
    // later take theirs back. Evicting may take back what this material made resident already, where they share a
    // texture, so each try starts again from its first texture.
    bool taken = TakeTextures(material);
    if (!taken) {
        for (Material* other : drawnBefore)
            Evict(*other);
        taken = TakeTextures(material);
    }
    if (!taken) {
        for (Material* other : HoldingOthers(packs, material))
            Evict(*other);
        GL_GiveUpHandlesBefore(boundBefore);
        taken = TakeTextures(material);
    }
    if (!taken)
        Log::Warn("Not enough texture space! Some textures may be missing");
    material.texturesResident = true;
    return taken;
}

namespace {

void MultiDraw(const Material& material, const MaterialSystem& system, uint32_t viewID) {
    const uint64_t commands = IndirectCommandsOffset(system.currentFrame, viewID, system.surfaceCommandsCount,
                                                     material.surfaceCommandBatchOffset);
    const uint64_t count = DrawCountOffset(system.currentFrame, viewID, material.globalID);
    glMultiDrawElementsIndirectCountARB(GL_TRIANGLES, GL_UNSIGNED_INT, reinterpret_cast<const void*>(commands),
                                        static_cast<GLintptr>(count), static_cast<GLsizei>(material.drawCommands), 0);
}

/// The second pass of a heat haze: the picture that the first drew, distorted, goes back undistorted.
void DrawHeatHazeBack(const Material& material, const MaterialSystem& system, uint32_t viewID) {
    GLShader& program = *material.shader;
    const int current = backEnd.currentMainFBO;
    SetImage(program, u_CurrentMap, trImages.currentRenderImage[1 - current]);
    program.Set(u_DeformEnable, 0.0f);
    R_BindFBO(trTargets.mainFBO[current]);
    MultiDraw(material, system, viewID);
}

void DrawTriangleLines(const Material& material, const MaterialSystem& system, uint32_t viewID) {
    GLShader& program = *material.shader;
    program.Set(u_ShowTris, true);
    // Lines, as the other overlays draw them: filled, the overlay would hide the world.
    GL_State(STATE_POLYMODE_LINE | STATE_DEPTHTEST_DISABLE);
    MultiDraw(material, system, viewID);
    program.Set(u_ShowTris, false);
}

/// Draws the skies of the world whose pass is the one asked for. They go through the tesselator without vertices.
void DrawSkies(const MaterialSystem& system, int fromSort, int toSort) {
    const bool opaqueSlot = fromSort < SS_OPAQUE && toSort > SS_DEPTH;
    const bool afterOpaqueSlot = fromSort < SS_DECAL && toSort > SS_OPAQUE;
    if (!trMaterials.hasSkybox || !(opaqueSlot || afterOpaqueSlot))
        return;
    for (const shader_t* sky : system.skyShaders) {
        const bool afterOpaque = sky->sort > SS_OPAQUE;
        if (afterOpaque != (toSort > SS_OPAQUE))
            continue;
        tr.materialSystemSky = true;
        Tess_Begin(Tess_StageIteratorSky, sky, nullptr, false, -1, 0, false);
        Tess_End();
    }
}

} // namespace

void ClearCounters(MaterialSystem& system, uint32_t frame) {
    atomicCommandCountersBuffer.BindToPoint(GL_SHADER_STORAGE_BUFFER);
    GLShader& program = *gl_clearSurfacesShader;
    program.BindProgram(0);
    program.Set(u_Frame, frame);
    glDispatchCompute(CLEAR_GROUPS, 1, 1);
    atomicCommandCountersBuffer.UnbindFromPoint(GL_SHADER_STORAGE_BUFFER);
    system.countersCleared[frame] = true;
}

DebugColouring DebugMaterialColouring(int mode, uint32_t pack, uint32_t id, const uint32_t (&packSizes)[MATERIAL_PACKS],
                                      bool colourable) {
    if (mode == 0 || pack == 0 || !colourable)
        return {};
    const uint32_t coloured = packSizes[1] + packSizes[2];
    switch (mode) {
    case 3: return {true, SpreadColour(id, coloured)};
    case 2: {
        if (pack != 1)
            return {false, {}};
        const float t = float(id + 1) / float(coloured + 2);
        const Vec3 scale{3 * std::min(t, 1.0f / 3), 3 * std::clamp(t - 1.0f / 3, 0.0f, 1.0f / 3),
                         3 * std::clamp(t - 2.0f / 3, 0.0f, 1.0f / 3)};
        return {true, SpreadColour(id, coloured) * scale};
    }
    case 1:
        if (pack != 1)
            return {false, {}};
        return {true, SpreadColour(id, packSizes[0])};
    default: return {};
    }
}

void MaterialSystem::RenderMaterials(int fromSort, int toSort, uint32_t viewID) {
    if (!r_drawworld.Get())
        return;
    if (frameStart)
        StartFrame(*this);

    materialsSSBO.BindToPoint(GL_SHADER_STORAGE_BUFFER);
    for (int packIndex = 0; packIndex < MATERIAL_PACKS; packIndex++) {
        const auto [packFrom, packTo] = MATERIAL_PACK_SORTS[packIndex];
        if (fromSort > packFrom || packTo > toSort)
            continue;
        for (Material& material : materialPacks[packIndex].materials) {
            RenderMaterial(material, viewID);
            renderedMaterials.push_back(&material);
        }
    }
    DrawSkies(*this, fromSort, toSort);
}

void MaterialSystem::RenderMaterial(Material& material, uint32_t viewID) {
    backEnd.currentEntity = &tr.worldEntity;
    GL_State(material.key.stateBits);
    SetPolygonOffset(material.key.usePolygonOffset);
    GL_Cull(static_cast<cullType_t>(material.key.cullType));
    backEnd.orientation = backEnd.viewParms.world;
    GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);

    // What the binder binds for this draw must stay resident.
    const uint64_t boundBefore = GL_HandlesGivenOut();
    const bool drawn = BindShader(material);
    if (drawn) {
        R_BindVBO(material.vbo);
        R_BindIBO(material.ibo);
        GL_VertexAttribsState(material.shader->VertexAttributes());
    }
    // Sampling a handle that is not resident is undefined, and may end the program.
    if (drawn && MakeTexturesResident(material, renderedMaterials, materialPacks, boundBefore)) {
        culledCommandsBuffer.Bind(GL_DRAW_INDIRECT_BUFFER);
        atomicCommandCountersBuffer.Bind(GL_PARAMETER_BUFFER_ARB);

        const uint32_t packSizes[MATERIAL_PACKS] = {uint32_t(materialPacks[0].materials.size()),
                                                    uint32_t(materialPacks[1].materials.size()),
                                                    uint32_t(materialPacks[2].materials.size())};
        const DebugColouring debug = DebugMaterialColouring(r_showGlobalMaterials.Get(), material.sort, material.id,
                                                            packSizes, IsColourable(material));
        if (debug.colour)
            material.shader->Set(u_MaterialColour, *debug.colour);
        if (debug.drawn) {
            MultiDraw(material, *this, viewID);
            if (material.shader == gl_heatHazeShaderMaterial)
                DrawHeatHazeBack(material, *this, viewID);
            if (r_showTris.Get() && !(material.key.stateBits & STATE_DEPTHMASK_TRUE) && IsColourable(material))
                DrawTriangleLines(material, *this, viewID);
        }
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
        glBindBuffer(GL_PARAMETER_BUFFER_ARB, 0);
    }
    if (material.key.usePolygonOffset)
        glDisable(GL_POLYGON_OFFSET_FILL);
}

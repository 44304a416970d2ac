#include "engine/renderer/gpu_driven/material_system.h"

#include <algorithm>
#include <string>

#include "common/format.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/hooks.h"
#include "engine/renderer/gpu_driven/stage_data.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_recording.h"
#include "engine/renderer/scene/world_walk.h"

MaterialSystem materialSystem;

namespace {

/// The run's own use of a cheat-protected setting, which holds whether or not cheats are allowed.
void Force(LegacySetting& setting, const char* name, int value) {
    const int cheat = Cvar::GetFlags(name).value_or(0) & Cvar::CHEAT;
    Cvar::ClearFlags(name, cheat);
    setting.SetNow(std::to_string(value));
    Cvar::AddFlags(name, cheat);
}

/// Recording mode, with what it forces, for as long as the run lasts. Whatever way the run ends, the settings and
/// the frame's list are given back; a run that did not finish also leaves no world data and no mapping behind.
class WorldRun {
public:
    WorldRun() : nocull_(r_nocull.Get()), drawworld_(r_drawworld.Get()), firstDrawSurf_(tr.refdef.numDrawSurfs) {
        Force(r_nocull, "r_nocull", 1);
        Force(r_drawworld, "r_drawworld", 1);
        r_worldRecording.buildingWorldMaterials = true;
    }
    WorldRun(const WorldRun&) = delete;
    WorldRun& operator=(const WorldRun&) = delete;

    ~WorldRun() {
        EndRecording();
        // The copies that the material system keeps outlive these.
        tr.refdef.numDrawSurfs = firstDrawSurf_;
        if (!finished_) {
            R_RenewMaterialBuffers();
            materialSystem = MaterialSystem{};
        }
    }

    void EndRecording() {
        if (!r_worldRecording.buildingWorldMaterials)
            return;
        r_worldRecording.buildingWorldMaterials = false;
        Force(r_nocull, "r_nocull", nocull_);
        Force(r_drawworld, "r_drawworld", drawworld_);
    }

    /// The draw surfaces recorded so far.
    std::span<drawSurf_t> Recorded() const {
        return {tr.refdef.drawSurfs + firstDrawSurf_, static_cast<size_t>(tr.refdef.numDrawSurfs - firstDrawSurf_)};
    }

    /// The walk had the frame's whole list of draw surfaces.
    bool HadWholeList() const { return firstDrawSurf_ == 0; }

    void Finish() { finished_ = true; }

private:
    int nocull_;
    int drawworld_;
    int firstDrawSurf_;
    bool finished_ = false;
};

/// Every surface of the world, whatever the view sees, and the bounds of all of it. False when the frame's list has
/// no room for them all, and so lost some.
bool RecordWorld() {
    tr.viewCount++;
    R_AddWorldSurfaces();
    if (tr.refdef.numDrawSurfs >= MAX_DRAWSURFS)
        return false;
    const Bounds& bounds = tr.viewParms.visBounds;
    Log::Notice("World bounds: min: %f %f %f max: %f %f %f", bounds.mins.x, bounds.mins.y, bounds.mins.z, bounds.maxs.x,
                bounds.maxs.y, bounds.maxs.z);
    materialSystem.worldViewBounds = bounds;
    return true;
}

/// The grouped world and where the layout put it, kept for as long as the world data.
void KeepWorld(WorldGrouping&& grouping, const WorldLayout& layout) {
    MaterialSystem& system = materialSystem;
    system.materialPacks = std::move(grouping.packs);
    system.surfaces.reserve(grouping.surfaces.size());
    for (const GroupedSurface& grouped : grouping.surfaces) {
        MaterialSurface& kept = system.surfaces.emplace_back(MaterialSurface{.drawSurface = *grouped.drawSurface,
                                                                             .material = grouped.material,
                                                                             .range = grouped.range,
                                                                             .stages = grouped.stages});
        kept.drawSurface.depthSurface = nullptr;
    }
    system.dynamicStages = layout.dynamicStages;
    system.dynamicDrawSurfsOffset = layout.blocks.dynamicDrawSurfsOffset;
    system.dynamicDrawSurfsSize = layout.blocks.dynamicDrawSurfsSize;
    system.totalDrawSurfs = system.surfaceDescriptorsCount = grouping.descriptors;
    system.totalBatchCount = layout.batches.batchCount;
    system.surfaceCommandsCount = system.totalBatchCount * SURFACE_COMMANDS_PER_BATCH;
    system.descriptorSize = layout.descriptorWords;
}

/// The second pass: each drawn stage's textures listed in its material, then its block written.
void WriteMaterials(const WorldLayout& layout) {
    Log::Debug("Generating materials buffer");
    MaterialSystem& system = materialSystem;
    const uint32_t words = std::max(layout.blocks.totalWords, 1u);
    materialsSSBO.Bind(GL_SHADER_STORAGE_BUFFER);
    materialsSSBO.AllocateData(GL_SHADER_STORAGE_BUFFER, words, GL_DYNAMIC_DRAW);
    uint32_t* mapped = materialsSSBO.Map(GL_SHADER_STORAGE_BUFFER, words);
    const std::span blocks(mapped, words);
    std::ranges::fill(blocks, 0u);
    for (uint32_t p = 0; p < MATERIAL_PACKS; p++) {
        for (Material& material : system.materialPacks[p].materials) {
            ForEachStageOf(material, p, std::span(system.surfaces), [&](uint32_t s, uint32_t i) {
                MaterialSurface& surface = system.surfaces[s];
                const StageSurface stageSurface{*surface.material, surface.drawSurface.shader->stages[i],
                                                surface.drawSurface.LightmapNum(), surface.drawSurface.bspSurface};
                CollectStageTextures(material, stageSurface);
                UpdateSurfaceData(blocks, material, surface, i);
            });
        }
    }
    materialsSSBO.Unmap();
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

void AllocateWithData(GLBuffer& buffer, GLenum target, std::span<const uint32_t> data, GLenum usage) {
    buffer.Bind(target);
    buffer.AllocateData(target, static_cast<uint32_t>(data.size()), usage);
    uint32_t* mapped = buffer.Map(target, data.size());
    std::ranges::copy(data, mapped);
    buffer.Unmap();
    glBindBuffer(target, 0);
}

void AllocateImmutable(GLBuffer& buffer, GLenum target, uint64_t areaSize, uint64_t areas, const void* data) {
    buffer.Bind(target);
    buffer.AllocateStorage(target, areaSize, areas, data);
    glBindBuffer(target, 0);
}

/// The third pass: what the culling reads and writes, from the laid out world.
void WriteCommandBuffers(const WorldLayout& layout) {
    Log::Debug("Generating world command buffer");
    MaterialSystem& system = materialSystem;
    Log::Debug("Total batch count: %u", system.totalBatchCount);
    AllocateWithData(surfaceDescriptorsSSBO, GL_SHADER_STORAGE_BUFFER, layout.descriptors, GL_STATIC_DRAW);

    const uint64_t commands = system.surfaceCommandsCount;
    AllocateImmutable(surfaceCommandsSSBO, GL_SHADER_STORAGE_BUFFER, commands * 4 * MAX_VIEWFRAMES, 1,
                      layout.surfaceCommands.data());
    const std::vector<uint32_t> culled(commands * 5 * MAX_VIEWFRAMES, 0);
    AllocateImmutable(culledCommandsBuffer, GL_SHADER_STORAGE_BUFFER, culled.size(), 1, culled.data());

    // Two batches to each uvec4 of the block.
    std::vector<uint32_t> batches(2 * MAX_SURFACE_BATCHES, 0);
    for (size_t b = 0; b < layout.batches.batches.size(); b++) {
        batches[2 * b] = layout.batches.batches[b][0];
        batches[2 * b + 1] = layout.batches.batches[b][1];
    }
    AllocateWithData(surfaceBatchesUBO, GL_UNIFORM_BUFFER, batches, GL_STATIC_DRAW);

    constexpr uint64_t COUNTERS = uint64_t{MAX_COMMAND_COUNTERS} * MAX_VIEWS;
    const std::vector<uint32_t> counters(COUNTERS * MAX_FRAMES, 0);
    AllocateImmutable(atomicCommandCountersBuffer, GL_ATOMIC_COUNTER_BUFFER, COUNTERS, MAX_FRAMES, counters.data());

    if (debugSSBO.Id() != 0)
        AllocateWithData(debugSSBO, GL_SHADER_STORAGE_BUFFER, std::vector<uint32_t>(commands * 20, 0), GL_STATIC_DRAW);
}

/// The fourth pass, outside recording mode: the world's portals, with the spheres that the culling tests and the
/// buffer that it writes their distances into. Without portals there is no such buffer.
void BuildPortalRecords() {
    Log::Debug("Generating portal bounding spheres");
    MaterialSystem& system = materialSystem;
    system.totalPortals = static_cast<uint32_t>(system.pendingPortalDrawSurfs.size());
    if (system.totalPortals == 0)
        return;
    for (const drawSurf_t* pending : system.pendingPortalDrawSurfs) {
        const auto id = static_cast<uint32_t>(system.portalDrawSurfs.size());
        drawSurf_t& copy = system.portalDrawSurfs.emplace_back(*pending);
        copy.depthSurface = nullptr;
        system.portalBounds.push_back({.sphere = PortalSphereOf(*copy.surface), .drawSurfID = id});
    }
    std::vector<PortalSurface> initial;
    initial.reserve(size_t(MAX_VIEWFRAMES) * system.totalPortals);
    for (int copy = 0; copy < MAX_VIEWFRAMES; copy++)
        initial.insert(initial.end(), system.portalBounds.begin(), system.portalBounds.end());

    constexpr uint64_t RECORD_WORDS = sizeof(PortalSurface) / 4;
    portalSurfacesSSBO.Bind(GL_SHADER_STORAGE_BUFFER);
    portalSurfacesSSBO.AllocateStorage(GL_SHADER_STORAGE_BUFFER, RECORD_WORDS * MAX_VIEWS * system.totalPortals,
                                       MAX_FRAMES, initial.data());
    portalSurfacesSSBO.MapAll(GL_SHADER_STORAGE_BUFFER);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    system.pendingPortalDrawSurfs.clear();
}

} // namespace

void MaterialSystem::GenerateWorldMaterials() {
    Log::Debug("Generating world materials");
    // Taking the context issues what is queued, which is not to run in recording mode.
    GLimp_AwaitRenderThread();
    WorldRun run;
    const bool recorded = RecordWorld();
    backEnd.currentEntity = &tr.worldEntity;
    maxStages = static_cast<uint8_t>(trMaterials.maxStages);

    const auto refuse = [&](const std::string& why) {
        Log::Warn("%s: it is drawn without the material system", why);
        run.EndRecording();
        // The ordinary path draws these with the rest.
        pendingPortalDrawSurfs.clear();
        skyShaders.clear();
        autospriteDrawSurfs.clear();
        worldRefused = worldMaterialsBuilt = true;
        run.Finish();
    };
    // Neither way would draw the surfaces that the walk lost.
    if (!recorded) {
        if (run.HadWholeList())
            return refuse(Str::Format("The world has more surfaces than the %d that a frame holds", MAX_DRAWSURFS));
        // The scenes before this one took part of the list; a later frame has all of it.
        Log::Debug("The world's materials wait for a frame with room for all its surfaces");
        return;
    }

    const std::span walked = run.Recorded();
    WorldGrouping grouping = GroupWorldSurfaces(walked, tr.worldEntity);
    const WorldLayout layout = LayOutWorld(grouping, maxStages);
    if (const std::optional refusal = RefuseWorld(grouping.packs, layout.batches.batchCount))
        return refuse(*refusal);

    KeepWorld(std::move(grouping), layout);
    WriteMaterials(layout);
    Log::Notice("Generated %u materials from %u surfaces", MaterialCount(materialPacks), walked.size());
    WriteCommandBuffers(layout);
    GL_CheckErrors();
    run.EndRecording();

    BuildPortalRecords();
    run.Finish();
    worldMaterialsBuilt = true;
}

void MaterialSystem::DropWorld() {
    GLimp_AwaitRenderThread();
    R_RenewMaterialBuffers();
    *this = MaterialSystem{};
}

/*
 * Groups the world's static surfaces into materials, then lays out the blocks, batches,
 * descriptors and surface commands that the culling works from. GroupWorldSurfaces comes first and
 * gives each drawn stage a pack and a material; LayOutWorld takes that same grouping, adds block
 * and draw command numbers to it and writes the tables. Stages refer to materials by index, but
 * surfaces and their depth passes are matched by the address of their drawSurf_t, so the draw
 * surface list must stay in place between the two.
 */
#include "engine/renderer/gpu_driven/world_surfaces.h"

#include <unordered_set>

#include "common/errors.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stage_lighting.h"
#include "engine/renderer/backend/stage_screen.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gpu_driven/stage_programs.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/world/surfaces.h"

const shader_t* WorldMaterialOf(const drawSurf_t& drawSurface, const trRefEntity_t& world) {
    if (drawSurface.entity != &world || !drawSurface.shader)
        return nullptr;
    // The tests below look at the remapped material: a plain surface remapped to a sky is left
    // out, and the other way round. The entity is compared by address, so a copy of the world
    // entity would match nothing.
    const shader_t* material = &drawSurface.shader->Drawn();
    if (material->isSky || material->isPortal || material->autoSpriteMode != 0)
        return nullptr;
    return material;
}

std::optional<StaticRange> StaticRangeOf(const surface_t& surface) {
    if (!HasBounds(surface))
        return std::nullopt;
    const auto& bounded = static_cast<const srfBounded_t&>(surface);
    // Counts indexes, not triangles: 12 triangles give 36. A bounded surface without triangles is
    // taken to be a srfVBOMesh_t, so a new bounded type needs its own case here or the cast reads
    // the wrong structure.
    const size_t count = HasTriangles(surface) ? 3 * static_cast<const srfTriangles_t&>(surface).triangles.size()
                                               : static_cast<const srfVBOMesh_t&>(surface).numIndexes;
    if (!bounded.vbo || !bounded.ibo || count == 0)
        return std::nullopt;
    return StaticRange{.vbo = bounded.vbo,
                       .ibo = bounded.ibo,
                       .firstIndex = static_cast<uint32_t>(bounded.firstIndex),
                       .count = static_cast<uint32_t>(count),
                       .sphere = {.origin = bounded.origin, .radius = bounded.radius}};
}

// Vertices at x = 0, 0, 0 and 4 give a centre of 1 and a radius of 3, where their bounds would
// give 2 and 2. No vertices give a default sphere, which also keeps the division below from a zero
// count.
BoundingSphere PortalSphere(std::span<const srfVert_t> vertices) {
    if (vertices.empty())
        return {};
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
    // Asked before the bounds, because a surface with triangles can have bounds as well and its
    // stored sphere would then be taken instead of the one from its vertices.
    if (HasTriangles(surface))
        return PortalSphere(static_cast<const srfTriangles_t&>(surface).verts);
    if (HasBounds(surface)) {
        const auto& bounded = static_cast<const srfBounded_t&>(surface);
        return {.origin = bounded.origin, .radius = bounded.radius};
    }
    return {};
}

void CollectStageTextures(Material& material, const StageSurface& surface) {
    // Skips null images, so the callers below can pass optional ones such as a missing deluxe
    // image. The handle is made before the image is listed.
    auto add = [&](const image_t* image) {
        if (!image)
            return;
        GL_MakeHandle(*image);
        material.AddTexture(image);
    };
    for (const textureBundle_t& bundle : surface.stage.bundle) {
        // A playing video stands in for the bundle's images. With a negative handle there is no
        // slot to index, and the bundle falls through to its ordinary images.
        if (bundle.isVideoMap && bundle.videoMapHandle >= 0) {
            add(trImages.cinematicImage[bundle.videoMapHandle]);
            continue;
        }
        for (const image_t* image : bundle.image)
            add(image);
    }
    const StageLightImages light = ChooseLightImages(surface, ChooseStageLighting(surface));
    add(light.light);
    add(light.deluxe);
    if (glConfig2.realtimeLighting && r_realtimeLightingRenderer.Get() == REALTIME_LIGHTING_TILED)
        add(trImages.lighttileRenderImage);
}

namespace {

/// Gives a stage its material, after the material of the surface's stage before it.
SurfaceStage GroupStage(MaterialPack& pack, uint32_t packIndex, uint32_t surfaceIndex, const GroupedSurface& grouped,
                        shaderStage_t& stage, std::optional<uint32_t> previous) {
    const drawSurf_t& drawSurface = *grouped.drawSurface;
    const StageSurface surface{*grouped.material, stage, drawSurface.LightmapNum(), drawSurface.bspSurface};
    // A kind whose block cannot hide a surface draws the stage as long as its condition holds now.
    const std::optional kind = MaterialKindOf(stage.colorRenderer);
    if (kind && !kind->hidesByBlock && RB_EvalExpression(stage.ifExp, 1) == 0)
        return {};
    const std::optional program = ProcessMaterial(surface);
    if (!program)
        return {};
    // The flags go into the stage itself, which several surfaces can share. StageDynamicsOf also
    // depends on whether this surface's material has deforms, so the flags joined with "or" keep
    // what an earlier surface set.
    const StageDynamics dynamics = StageDynamicsOf(stage, !grouped.material->deforms.empty());
    stage.colorDynamic = dynamics.colorDynamic;
    stage.texMatricesDynamic = stage.texMatricesDynamic || dynamics.texMatricesDynamic;
    stage.texturesDynamic = dynamics.texturesDynamic;
    // A world reflection shows the probe nearest the eye, which its block must follow.
    stage.dynamic = stage.dynamic || dynamics.dynamic || stage.colorRenderer == StageRenderer::REFLECTION;
    stage.useMaterialSystem = true;

    // Stages share a material only when all of these agree: two stages with the same program and
    // state but different index buffers get two materials.
    const MaterialKey key{.program = program->program,
                          .stateBits = MaterialStateBits(StageRendererStateBits(stage)),
                          .vbo = grouped.range.vbo->buffer.Get(),
                          .ibo = grouped.range.ibo->buffer.Get(),
                          .cullType = static_cast<int32_t>(grouped.material->cullType),
                          .usePolygonOffset = grouped.material->polygonOffset};
    Material& material = pack.Find(key, program->stride, previous.value_or(0));
    // A null shader marks a material that has no stage yet. Its first stage then speaks for all
    // that join later: BindShader takes the view's values from it. The pointers kept here need the
    // shader stages to outlive the packs.
    if (!material.shader) {
        material.shader = program->shader;
        material.deformIndex = program->deformIndex;
        material.firstMaterial = grouped.material;
        material.firstStage = &stage;
        material.lightmapNum = surface.lightmapNum;
        material.bspSurface = surface.worldSurface;
        material.vbo = grouped.range.vbo;
        material.ibo = grouped.range.ibo;
    }
    // The same flag is counted here and copied into the result, from which AssignBlocks later asks
    // for a static or dynamic block; the two must agree.
    material.AddStage(surfaceIndex, stage.dynamic);
    return {.drawn = true, .pack = packIndex, .materialID = material.id, .dynamic = stage.dynamic};
}

} // namespace

WorldGrouping GroupWorldSurfaces(std::span<const drawSurf_t> drawSurfaces, const trRefEntity_t& world) {
    WorldGrouping grouping;
    // The depth passes of the surfaces kept so far; each follows its surface in the list.
    std::unordered_set<const drawSurf_t*> depthPasses;
    for (const drawSurf_t& drawSurface : drawSurfaces) {
        const shader_t* material = WorldMaterialOf(drawSurface, world);
        const std::optional range = material ? StaticRangeOf(*drawSurface.surface) : std::nullopt;
        // A depth pass serves only the surface that it belongs to.
        if (!range || (drawSurface.isDepthPass && !depthPasses.contains(&drawSurface)))
            continue;
        const uint32_t surfaceIndex = static_cast<uint32_t>(grouping.surfaces.size());
        GroupedSurface& grouped = grouping.surfaces.emplace_back(GroupedSurface{&drawSurface, material, *range, {}});

        // The remapped material's sort picks the pack, and all stages of the surface go into that
        // one pack.
        const uint32_t packIndex = MaterialPackForSort(material->sort);
        std::optional<uint32_t> previous;
        // The stages come from the surface's own shader, while the sort, cull type and deforms
        // come from the remapped material.
        for (shaderStage_t& stage : drawSurface.shader->stages) {
            const SurfaceStage placed =
                GroupStage(grouping.packs[packIndex], packIndex, surfaceIndex, grouped, stage, previous);
            if (placed.drawn)
                previous = placed.materialID;
            // Undrawn stages are stored too, so that a position in this list is also the stage's
            // position in the shader.
            grouped.stages.push_back(placed);
        }
        // Nothing of it is drawn, so the culling need not know it.
        if (!previous) {
            // No material has recorded this index, as GroupStage adds a surface only with a drawn
            // stage, so the next surface can reuse it.
            grouping.surfaces.pop_back();
            continue;
        }
        grouping.descriptors += !drawSurface.isDepthPass;
        // Reached only for a surface that is kept, so dropping a surface drops its depth pass with
        // it.
        if (drawSurface.depthSurface)
            depthPasses.insert(drawSurface.depthSurface);
    }
    return grouping;
}

namespace {

/// Hands out blocks and draw commands in the order of the materials, and of their surfaces.
void AssignBlocks(WorldGrouping& grouping) {
    for (uint32_t p = 0; p < MATERIAL_PACKS; p++) {
        for (Material& material : grouping.packs[p].materials) {
            ForEachStageOf(material, p, std::span(grouping.surfaces), [&](uint32_t s, uint32_t i) {
                SurfaceStage& stage = grouping.surfaces[s].stages[i];
                // Needs the block layout that LayOutWorld makes just before. The draw command
                // counter gives its value and moves on: a stage that takes 5 leaves 6 for the
                // next.
                stage.block = material.NextBlock(stage.dynamic);
                stage.drawCommandID = material.drawCommands++;
            });
        }
    }
}

SurfaceStageCommand CommandOf(const WorldGrouping& grouping, const GroupedSurface& surface, const SurfaceStage& stage) {
    // Material IDs serve as positions in the pack's list, so that list must not be reordered once
    // stages hold them.
    const Material& material = grouping.packs[stage.pack].materials[stage.materialID];
    return {.batchOffset = material.surfaceCommandBatchOffset,
            .drawCommandID = stage.drawCommandID,
            .command = {surface.range.count, surface.range.firstIndex, stage.block.index}};
}

} // namespace

WorldLayout LayOutWorld(WorldGrouping& grouping, int maxStages) {
    WorldLayout layout;
    // The order matters: blocks are laid out before they are handed out, and the draw commands are
    // counted before the batches are laid out. CommandOf needs the results of all three steps.
    layout.blocks = LayOutBlocks(grouping.packs);
    AssignBlocks(grouping);
    layout.batches = LayOutBatches(grouping.packs);

    const uint32_t count = layout.batches.batchCount * SURFACE_COMMANDS_PER_BATCH;
    layout.surfaceCommands.resize(size_t(count) * MAX_VIEWFRAMES);
    layout.descriptorWords = DESCRIPTOR_SPHERE_WORDS + SurfaceCommandSlots(maxStages);
    layout.descriptors.reserve(size_t(layout.descriptorWords) * grouping.descriptors);

    // Filled in a loop of its own, because a depth pass comes after its surface in the list and a
    // single loop would not have met it yet. The pointers lead into grouping.surfaces, which must
    // not grow from here on.
    std::unordered_map<const drawSurf_t*, const GroupedSurface*> depthPasses;
    for (const GroupedSurface& surface : grouping.surfaces) {
        if (surface.drawSurface->isDepthPass)
            depthPasses.emplace(surface.drawSurface, &surface);
    }
    std::vector<SurfaceStageCommand> commands;
    for (uint32_t s = 0; s < grouping.surfaces.size(); s++) {
        const GroupedSurface& surface = grouping.surfaces[s];
        if (surface.drawSurface->isDepthPass)
            continue;
        commands.clear();
        // A surface without a depth pass looks up null, which is never a key.
        const auto depth = depthPasses.find(surface.drawSurface->depthSurface);
        if (depth != depthPasses.end() && !depth->second->stages.empty() && depth->second->stages[0].drawn) {
            // Only the depth pass's first stage is used, and it goes ahead of the surface's own
            // stages. Its surface index is recovered from its address in the list.
            commands.push_back(CommandOf(grouping, *depth->second, depth->second->stages[0]));
            // A depth pass that moves its vertices is rewritten each frame like the stages that it serves.
            if (depth->second->stages[0].dynamic)
                layout.dynamicStages.push_back({uint32_t(depth->second - grouping.surfaces.data()), 0});
        }
        for (uint32_t i = 0; i < surface.stages.size(); i++) {
            const SurfaceStage& stage = surface.stages[i];
            if (!stage.drawn)
                continue;
            commands.push_back(CommandOf(grouping, surface, stage));
            if (stage.dynamic)
                layout.dynamicStages.push_back({s, i});
        }
        // Descriptors are packed without gaps for depth passes, so their order is not the surface
        // index: in the list A, depth of A, B, the surface B has index 2 but descriptor 1. The
        // resize adds zeroed words, and the span is taken after it because a resize may move the
        // storage.
        const size_t at = layout.descriptors.size();
        layout.descriptors.resize(at + layout.descriptorWords);
        if (!WriteSurfaceDescriptor(std::span(layout.descriptors).subspan(at),
                                    std::span(layout.surfaceCommands).first(count), surface.range.sphere, commands))
            Sys::Drop("A surface has more stages than the material system lists");
    }
    // The loop fills only the first `count` commands, so the copy to the other views and frames
    // has to wait until every surface is written.
    CopySurfaceCommandsToViewFrames(layout.surfaceCommands, count);
    return layout;
}

#include "engine/renderer/gpu_driven/world_surfaces.h"

#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stage_lighting.h"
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
    const shader_t* material =
        drawSurface.shader->remappedShader ? drawSurface.shader->remappedShader : drawSurface.shader;
    if (material->isSky || material->isPortal || material->autoSpriteMode != 0)
        return nullptr;
    return material;
}

std::optional<StaticRange> StaticRangeOf(const surface_t& surface) {
    if (!HasBounds(surface))
        return std::nullopt;
    const auto& bounded = static_cast<const srfBounded_t&>(surface);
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

void CollectStageTextures(WorldMaterial& material, const StageSurface& surface) {
    auto add = [&](const image_t* image) {
        if (!image)
            return;
        GL_MakeHandle(*image);
        material.AddTexture(image);
    };
    for (const textureBundle_t& bundle : surface.stage.bundle) {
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
    const std::optional program =
        ProcessStage({*grouped.material, stage, drawSurface.LightmapNum(), drawSurface.bspSurface});
    if (!program)
        return {};
    const StageDynamics dynamics = StageDynamicsOf(stage, !grouped.material->deforms.empty());
    stage.colorDynamic = dynamics.color;
    stage.texMatricesDynamic = stage.texMatricesDynamic || dynamics.texMatrices;
    stage.texturesDynamic = dynamics.textures;
    stage.dynamic = stage.dynamic || dynamics.dynamic;
    stage.useMaterialSystem = true;

    const MaterialKey key{.program = program->program,
                          .stateBits = MaterialStateBits(stage.stateBits),
                          .vbo = grouped.range.vbo->buffer.Get(),
                          .ibo = grouped.range.ibo->buffer.Get(),
                          .cullType = static_cast<int32_t>(grouped.material->cullType),
                          .polygonOffset = grouped.material->polygonOffset};
    WorldMaterial& material = pack.Find(key, program->stride, previous.value_or(0));
    material.AddStage(surfaceIndex, stage.dynamic);
    return {.drawn = true, .pack = packIndex, .materialID = material.id, .dynamic = stage.dynamic};
}

} // namespace

WorldGrouping GroupWorldSurfaces(std::span<const drawSurf_t> drawSurfaces, const trRefEntity_t& world) {
    WorldGrouping grouping;
    for (const drawSurf_t& drawSurface : drawSurfaces) {
        const shader_t* material = WorldMaterialOf(drawSurface, world);
        const std::optional range = material ? StaticRangeOf(*drawSurface.surface) : std::nullopt;
        if (!range)
            continue;
        const uint32_t surfaceIndex = static_cast<uint32_t>(grouping.surfaces.size());
        GroupedSurface& grouped = grouping.surfaces.emplace_back(GroupedSurface{&drawSurface, material, *range, {}});
        grouping.descriptors += !drawSurface.isDepthPass;

        const uint32_t packIndex = MaterialPackForSort(material->sort);
        std::optional<uint32_t> previous;
        for (shaderStage_t& stage : drawSurface.shader->stages) {
            const SurfaceStage placed =
                GroupStage(grouping.packs[packIndex], packIndex, surfaceIndex, grouped, stage, previous);
            if (placed.drawn)
                previous = placed.materialID;
            grouped.stages.push_back(placed);
        }
    }
    return grouping;
}

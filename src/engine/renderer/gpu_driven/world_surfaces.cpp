#include "engine/renderer/gpu_driven/world_surfaces.h"

#include "engine/renderer/backend/stage_lighting.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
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

/*
 * Decides which stages survive the current settings, and sets the flags and substitute images of
 * those that do. ConfigureStages first lets SelectStages drop or retype stages, then goes through
 * the rest one by one. FinishShader calls it after maps have been collapsed into bundles and the
 * sort is chosen, because both are read here. An image replaced by a plain one is lost to later
 * steps, so the order within a stage matters.
 */
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/assets.h"
#include "engine/renderer/material/finish.h"
#include "engine/renderer/material/maps.h"
#include "engine/renderer/material/registry.h"

namespace {

using enum stageType_t;

bool IsDrawable(stageType_t type) {
    switch (type) {
    case REFLECTIONMAP:
    case COLLAPSE_REFLECTIONMAP: return glConfig2.reflectionMapping;
    case REFRACTIONMAP:
    case DISPERSIONMAP: return false;
    case HEATHAZEMAP: return r_heatHaze.Get();
    // Attenuation stages serve only the legacy realtime light renderer.
    case ATTENUATIONMAP_XY:
    case ATTENUATIONMAP_XZ:
        return glConfig2.realtimeLighting && r_realtimeLightingRenderer.Get() == REALTIME_LIGHTING_LEGACY;
    default: return true;
    }
}

/// Removes the stages whose feature is off. Returns whether any stage brings the world's light along.
bool SelectStages(shader_t& shader) {
    bool litStageSeen = false;
    bool hasLightStyle = false;
    for (shaderStage_t& stage : shader.stages) {
        // Tested before `litStageSeen` is updated, so that showing light maps keeps the first lit
        // stage and drops those after it.
        stage.active = IsDrawable(stage.type) && !(litStageSeen && r_showLightMaps.Get());
        litStageSeen |= stage.type == LIGHTMAP || stage.type == DIFFUSEMAP || stage.type == COLLAPSE_DIFFUSEMAP;
        hasLightStyle |= stage.type == STYLELIGHTMAP || stage.type == STYLECOLORMAP;

        bool plainLiquid = stage.type == LIQUIDMAP && !r_liquidMapping.Get();
        if (plainLiquid)
            stage.type = COLLAPSE_DIFFUSEMAP;
        // White replaces whatever the colour bundle held. A "$lightmap" stage gets no image from
        // LoadMap, so this is where its bundle is filled.
        if (plainLiquid || stage.type == LIGHTMAP)
            stage.bundle[BUNDLE_COLOR].image[0] = trImages.whiteImage;
    }
    RemoveInactiveStages(shader);
    return litStageSeen || hasLightStyle;
}

/// For a material without a lit stage. A stage that only tints what lies under it must not be scaled a second time.
bool ScalesByInverseLightFactor(const shader_t& shader, const shaderStage_t& stage) {
    // Relies on the sort that FinishShader has already chosen. A decal is scaled only if it does
    // not blend.
    if (shader.sort == SS_DECAL)
        return !(stage.stateBits & STATE_BLEND_BITS);
    // A source factor of DST_COLOR multiplies by the colour already in the frame buffer, which has
    // had its scaling.
    return (stage.stateBits & STATE_SRCBLEND_BITS) != STATE_SRCBLEND_DST_COLOR;
}

bool HasMap(const shaderStage_t& stage, BundleIndex bundle) {
    return stage.bundle[bundle].image[0] != nullptr;
}

void ConfigureNormals(const shader_t& shader, shaderStage_t& stage, size_t position) {
    // Remembered here because the flat image may take the normal map's place below.
    const bool hasNormalMap = HasMap(stage, BUNDLE_NORMAL);
    stage.heightMapInNormalMap &= hasNormalMap;
    stage.enableNormalMapping = hasNormalMap && glConfig2.normalMapping;
    stage.enableReliefMapping =
        (stage.heightMapInNormalMap || HasMap(stage, BUNDLE_HEIGHT)) && glConfig2.reliefMapping && !shader.noRelief;
    // Any state besides writing depth, such as blending or an alpha test, turns relief mapping
    // off.
    if (stage.enableReliefMapping && (stage.stateBits & ~STATE_DEPTHMASK_TRUE)) {
        Log::Debug("Workaround: disabling relief mapping for stage %d in shader '%s' because of alpha mask", position,
                   shader.name);
        stage.enableReliefMapping = false;
    }

    // With normal mapping off but relief mapping on, a normal map that carries heights must stay
    // in its bundle. Otherwise the flat image replaces it.
    stage.heightMapInNormalMap &= stage.enableNormalMapping || stage.enableReliefMapping;
    if (!stage.enableNormalMapping && !stage.heightMapInNormalMap)
        stage.bundle[BUNDLE_NORMAL].image[0] = trImages.flatImage;

    if (hasNormalMap) {
        SetNormalFormatIfUnset(stage, NORMAL_FORMAT_PLAIN);
        const NormalFormat& signs = stage.normalFormat;
        // The format holds a sign for each axis: 1, -1, 1 turns a scale of 2, 2, 2 into 2, -2, 2.
        // The third sign counts only when heights are stored in the normal map.
        stage.normalScale *= Vec3(signs[0], signs[1], stage.heightMapInNormalMap ? signs[2] : 1);
    }
}

// A stage is drawn with physical or specular mapping, not both. A physical map cannot serve as a
// specular one, so when specular mapping takes over such a stage, black replaces its map and there
// is no highlight.
void ConfigureHighlights(shaderStage_t& stage) {
    const bool hasMap = HasMap(stage, BUNDLE_MATERIAL);
    const bool physical = stage.collapseType == collapseType_t::PBR;
    stage.enablePhysicalMapping = physical && hasMap && glConfig2.physicalMapping;
    stage.enableSpecularMapping = !stage.enablePhysicalMapping && glConfig2.specularMapping;
    if (stage.enableSpecularMapping && (physical || !hasMap))
        stage.bundle[BUNDLE_MATERIAL].image[0] = trImages.blackImage;
}

void ConfigureGlow(shaderStage_t& stage) {
    stage.enableGlowMapping = HasMap(stage, BUNDLE_GLOW) && r_glowMapping.Get();
    // Black adds no glow, and the bundle still holds an image.
    if (!stage.enableGlowMapping)
        stage.bundle[BUNDLE_GLOW].image[0] = trImages.blackImage;
}

} // namespace

void ConfigureStages(shader_t& shader) {
    // One lit stage settles it for the whole material: then none of its stages is scaled by the
    // inverse light factor.
    const bool lit = SelectStages(shader);
    // The deforms belong to the material, so the index is looked up once and shared by its stages;
    // 0 stands for none.
    const int deformIndex = shader.deforms.empty() ? 0 : trMaterials.assets->DeformIndex(shader.deforms);
    for (size_t i = 0; i < shader.stages.size(); i++) {
        shaderStage_t& stage = shader.stages[i];
        stage.deformIndex = deformIndex;
        stage.scaleByInverseLightFactor = !lit && ScalesByInverseLightFactor(shader, stage);
        // Before the steps below fill the empty bundles.
        stage.enableDeluxeMapping =
            glConfig2.deluxeMapping && (HasMap(stage, BUNDLE_NORMAL) || HasMap(stage, BUNDLE_MATERIAL));
        ConfigureNormals(shader, stage, i);
        ConfigureHighlights(stage);
        ConfigureGlow(stage);
    }
}

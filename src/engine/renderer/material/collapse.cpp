/*
 * Lowers the number of stages that a material is drawn with, by moving the maps of helper stages
 * into the bundles of a diffuse or reflection stage. CollapseStages merges the light map first,
 * because that can create the diffuse stage which the later folds need. FindFoldableStages then
 * collects pointers into the material's stages. While these are in use, stages are only marked
 * inactive; they are removed at the very end.
 */
#include <utility>

#include "engine/core/log.h"
#include "engine/renderer/material/finish.h"

namespace {

using enum stageType_t;

/// The first stage of each kind that takes part in a fold.
struct FoldableStages {
    shaderStage_t* diffuse = nullptr;
    shaderStage_t* normal = nullptr;
    shaderStage_t* specular = nullptr;
    shaderStage_t* physical = nullptr;
    shaderStage_t* glow = nullptr;
    shaderStage_t* reflection = nullptr;
    shaderStage_t* lightmap = nullptr;
};

// Links each stage type to the field that holds its first stage. A stage that is already of a
// COLLAPSE type has no row, so it is never a target for these folds.
constexpr struct {
    stageType_t type;
    shaderStage_t* FoldableStages::*first;
    std::string_view name;
} FOLDABLE_KINDS[] = {
    {DIFFUSEMAP, &FoldableStages::diffuse, "diffuse map"},
    {NORMALMAP, &FoldableStages::normal, "normal map"},
    {SPECULARMAP, &FoldableStages::specular, "specular map"},
    {PHYSICALMAP, &FoldableStages::physical, "physical map"},
    {GLOWMAP, &FoldableStages::glow, "glow map"},
    {REFLECTIONMAP, &FoldableStages::reflection, "reflection map"},
    {LIGHTMAP, &FoldableStages::lightmap, "lightmap"},
};

bool IsUntinted(const shaderStage_t& stage) {
    return (stage.rgbGen == colorGen_t::IDENTITY_LIGHTING || stage.rgbGen == colorGen_t::IDENTITY) &&
           stage.alphaGen == alphaGen_t::IDENTITY;
}

/// A plain colour map with a plain light map after it is one lit stage. The light map's stage is only deactivated.
void MergeLightmap(shader_t& shader) {
    // Helper maps are passed over, so in COLORMAP, NORMALMAP, LIGHTMAP the first and the third
    // still form a pair. A glow map is not passed over, and between the two it prevents the merge.
    std::vector<shaderStage_t*> drawn;
    for (shaderStage_t& stage : shader.stages) {
        if (stage.type != NORMALMAP && stage.type != HEIGHTMAP && stage.type != PHYSICALMAP &&
            stage.type != SPECULARMAP)
            drawn.push_back(&stage);
    }
    if (drawn.size() < 2)
        return;

    shaderStage_t& color = *drawn[0];
    shaderStage_t& light = *drawn[1];
    bool plainColor =
        (color.type == COLORMAP || color.type == COLLAPSE_COLORMAP) && IsUntinted(color) && !color.tcGenEnvironment;
    // A light map stage with a depth function of its own is left as a separate stage.
    bool plainLight = light.type == LIGHTMAP && IsUntinted(light) && !(light.stateBits & STATE_DEPTHFUNC_BITS);
    if (plainColor && plainLight) {
        // A plain COLORMAP becomes a DIFFUSEMAP, which FindFoldableStages will then pick up.
        color.type = color.type == COLORMAP ? DIFFUSEMAP : COLLAPSE_DIFFUSEMAP;
        light.active = false;
    }
}

FoldableStages FindFoldableStages(shader_t& shader) {
    FoldableStages found;
    for (shaderStage_t& stage : shader.stages) {
        for (const auto& kind : FOLDABLE_KINDS) {
            if (stage.type != kind.type)
                continue;
            // The first stage of a kind wins. A later one is reported but stays active, and is
            // drawn as a stage of its own.
            if (found.*kind.first)
                Log::Warn("more than one %s stage in shader '%s'", kind.name, shader.name);
            else
                found.*kind.first = &stage;
        }
    }
    return found;
}

// Copies just the colour bundle; other settings of the source must be copied by the caller. The
// source keeps its contents, so it can be folded into more than one target.
void Fold(shaderStage_t& source, shaderStage_t& target, BundleIndex bundle) {
    target.bundle[bundle] = source.bundle[BUNDLE_COLOR];
    source.active = false;
}

void FoldIntoDiffuse(const FoldableStages& found) {
    shaderStage_t& diffuse = *found.diffuse;
    diffuse.collapseType = found.physical ? collapseType_t::PBR : collapseType_t::PHONG;
    if (found.normal) {
        Fold(*found.normal, diffuse, BUNDLE_NORMAL);
        diffuse.normalIntensityExp = found.normal->normalIntensityExp;
        diffuse.normalFormat = found.normal->normalFormat;
        diffuse.normalScale = found.normal->normalScale;
        diffuse.heightMapInNormalMap = found.normal->heightMapInNormalMap;
    }
    if (found.specular) {
        // The specular and the physical map share this bundle, so at most one of them may be
        // present. CollapseStages sees to that beforehand.
        Fold(*found.specular, diffuse, BUNDLE_MATERIAL);
        diffuse.specularExponentMinExp = found.specular->specularExponentMinExp;
        diffuse.specularExponentMaxExp = found.specular->specularExponentMaxExp;
    }
    if (found.physical)
        Fold(*found.physical, diffuse, BUNDLE_MATERIAL);
    if (found.glow)
        Fold(*found.glow, diffuse, BUNDLE_GLOW);
}

} // namespace

void CollapseStages(shader_t& shader) {
    MergeLightmap(shader);
    FoldableStages found = FindFoldableStages(shader);

    // The map of a refracting stage is a normal map.
    for (shaderStage_t& stage : shader.stages) {
        // The image moves over, and the colour bundle is left empty.
        if (stage.type == HEATHAZEMAP || stage.type == LIQUIDMAP)
            stage.bundle[BUNDLE_NORMAL] = std::exchange(stage.bundle[BUNDLE_COLOR], {});
    }

    if (found.reflection && found.normal) {
        Log::Debug("found reflection collapsible stage in shader '%s':", shader.name);
        found.reflection->type = COLLAPSE_REFLECTIONMAP;
        found.reflection->collapseType = collapseType_t::REFLECTION;
        // The pointer to the normal stage is kept, so a diffuse stage in the same material still
        // receives the normal map below.
        Fold(*found.normal, *found.reflection, BUNDLE_NORMAL);
    }

    if (found.specular && found.physical) {
        Log::Warn("Supposedly you shouldn't have both specularMap and physicalMap (in shader '%s')?", shader.name);
        // The specular map wins. Clearing the pointer also makes FoldIntoDiffuse choose PHONG over
        // PBR.
        std::exchange(found.physical, nullptr)->active = false;
    }

    // Without a diffuse stage, the helper stages that are still active stay as they are.
    if (found.diffuse && (found.normal || found.specular || found.physical || found.glow)) {
        Log::Debug("found %s lighting collapsible stage in shader '%s'", found.physical ? "PBR" : "Phong", shader.name);
        FoldIntoDiffuse(found);
    }
    // Must come last, since removing stages moves the others and leaves the pointers in `found`
    // stale.
    RemoveInactiveStages(shader);
}

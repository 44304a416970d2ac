/*
 * Takes a parsed material through its last steps and registers it. FinishShader completes lights,
 * drops stages that cannot be drawn, chooses the sort, and then collapses, configures and assigns
 * renderers before the material becomes permanent. A material that writes depth may also get a
 * companion that draws only its depth. Each step reads what earlier ones left behind, so their
 * order is part of the contract. The registry, the default material and the largest stage count
 * are shared through `trMaterials`.
 */
#include "engine/renderer/material/finish.h"

#include <algorithm>

#include "engine/renderer/gl/config.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/maps.h"
#include "engine/renderer/material/names.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/material/settings.h"

namespace {

using enum stageType_t;

constexpr std::string_view DEFAULT_FALLOFF_IMAGE = "lights/squarelight1a";
constexpr std::string_view DEPTH_SUFFIX = "$depth";

/// What a kind of stage must bring to be kept.
struct stageCheck_t {
    stageType_t type;
    bool standaloneAllowed;      ///< Else it is dropped: it belongs to another stage.
    bool needsImage;             ///< Else it is drawn without one.
    bool fallbackToDefaultImage; ///< Without its image, it draws the default image instead of being dropped.
    std::string_view name;
};

// Searched by type, so the order of rows does not matter. A type without a row, such as
// REFLECTIONMAP, is kept if it has an image and dropped with a warning if not. The light map rows
// need no image because ConfigureStages or the light itself stands in for one.
constexpr stageCheck_t stageTypeCheck[] = {
    {COLORMAP, true, true, true, "color map"},
    {GLOWMAP, true, true, false, "glowMap"},
    {DIFFUSEMAP, true, true, true, "diffuseMap"},
    {NORMALMAP, true, true, false, "normalMap"},
    {HEIGHTMAP, true, true, false, "heightMap"},
    {PHYSICALMAP, false, false, false, "physicalMap"},
    {SPECULARMAP, true, true, false, "specularMap"},
    {HEATHAZEMAP, true, true, false, "heatHazeMap"},
    {LIQUIDMAP, true, true, false, "liquidMap"},
    {LIGHTMAP, true, false, false, "light map"},
    {STYLELIGHTMAP, true, false, false, "style light map"},
    {STYLECOLORMAP, true, true, false, "style color map"},
    {COLLAPSE_COLORMAP, true, true, true, "collapsed color map"},
    {COLLAPSE_DIFFUSEMAP, true, true, true, "collapsed diffuseMap"},
    {ATTENUATIONMAP_XY, true, true, false, "attenuationMapXY"},
    {ATTENUATIONMAP_XZ, true, true, false, "attenuationMapZ"},
};

/// A light has its falloff along Z first, and then its patterns across.
void CompleteLightStages(shader_t& shader) {
    std::vector<shaderStage_t>& stages = shader.stages;
    if (stages.empty() || stages.front().type != ATTENUATIONMAP_XZ) {
        // Starts as a copy of the first pattern so that it shares its other settings; the lines
        // below reset those that must differ.
        shaderStage_t falloff = stages.empty() ? shaderStage_t{} : stages.front();
        // Without this, ValidateStages would remove the new stage at once.
        falloff.active = true;
        falloff.type = ATTENUATIONMAP_XZ;
        falloff.rgbGen = colorGen_t::IDENTITY;
        falloff.stateBits = STATE_DEFAULT;
        falloff.wrapExplicit = true;
        falloff.wrapType = WRAP_EDGE_CLAMP;
        Log::Debug("loading '%s' image as shader", DEFAULT_FALLOFF_IMAGE);
        // Loaded as a colour map, which no feature switch can turn off. If the image is missing,
        // ValidateStage drops the stage, since its row has no fallback.
        LoadMap(shader, falloff, DEFAULT_FALLOFF_IMAGE, COLORMAP);
        stages.insert(stages.begin(), std::move(falloff));
    }
    // The falloff now stands at 0 in either case, so the patterns begin at 1.
    for (size_t i = 1; i < stages.size() && stages[i].active; i++)
        stages[i].type = ATTENUATIONMAP_XY;
}

/// Whether the stage can be drawn, if need be with the default image.
bool ValidateStage(const shader_t& shader, shaderStage_t& stage) {
    // A reference, so that the default image assigned below lands in the stage.
    image_t*& image = stage.bundle[BUNDLE_COLOR].image[0];
    auto check = std::find_if(std::begin(stageTypeCheck), std::end(stageTypeCheck),
                              [&](const stageCheck_t& row) { return row.type == stage.type; });
    if (check == std::end(stageTypeCheck)) {
        if (!image)
            Log::Warn("Shader %s has an undocumented type %d stage with no image (ignored)", shader.name, stage.type);
        return image != nullptr;
    }

    if (!check->standaloneAllowed) {
        Log::Warn("Shader %s has unexpected standalone %s stage (ignored)", shader.name, check->name);
        return false;
    }
    if (image || !check->needsImage)
        return true;
    if (!check->fallbackToDefaultImage) {
        Log::Warn("Shader %s has a %s stage with no image (ignored)", shader.name, check->name);
        return false;
    }
    Log::Warn("Shader %s has a %s stage with no image (using default as a fallback)", shader.name, check->name);
    image = trImages.defaultImage;
    return true;
}

bool TakesLight(stageType_t type) {
    return type == DIFFUSEMAP || type == NORMALMAP || type == LIGHTMAP || type == STYLELIGHTMAP ||
           type == STYLECOLORMAP || type == COLLAPSE_DIFFUSEMAP;
}

void ValidateStages(shader_t& shader) {
    // Stages that were inactive from the start go first and cause no warnings. The second call
    // removes those that failed validation.
    RemoveInactiveStages(shader);
    for (shaderStage_t& stage : shader.stages) {
        shader.interactsWithLight |= !shader.isSky && TakesLight(stage.type);
        stage.active = ValidateStage(shader, stage);
        if (shader.forceOpaque)
            stage.stateBits |= STATE_DEPTHMASK_TRUE;
    }
    RemoveInactiveStages(shader);
}

// The first rule that matches wins. A forced opaque material ignores the sort from its script, and
// a sort from the script beats the guesses made from the stages.
shaderSort_t ChooseSort(const shader_t& shader) {
    const std::vector<shaderStage_t>& stages = shader.stages;
    auto anyStage = [&stages](auto test) { return std::any_of(stages.begin(), stages.end(), test); };

    if (stages.empty() && !shader.isSky)
        return SS_FOG;
    if (shader.isSky && anyStage([](const shaderStage_t& stage) { return stage.noFog; }))
        return SS_ENV_NOFOG;
    if (shader.forceOpaque)
        return SS_OPAQUE;
    if (shader.isSky)
        return shader.noFog ? SS_ENV_NOFOG : SS_ENV_FOG;
    if (shader.sort != SS_BAD)
        return shader.sort;
    if (shader.polygonOffset)
        return SS_DECAL;

    // There is at least one stage here: a material without any has returned SS_FOG, or one of the
    // sky sorts.
    const shaderStage_t& first = stages.front();
    if (first.stateBits & STATE_BLEND_BITS)
        return first.type != HEATHAZEMAP && (first.stateBits & STATE_DEPTHMASK_TRUE) ? SS_SEE_THROUGH : SS_BLEND0;
    // An opaque first stage does not help if a later one is a heat haze, which must be drawn after
    // what lies behind it.
    if (anyStage([](const shaderStage_t& stage) { return stage.type == HEATHAZEMAP; }))
        return SS_BLEND0;
    return shader.translucent ? SS_DECAL : SS_OPAQUE;
}

bool NeedsDepthPrepass(const shader_t& shader) {
    if (shader.isSky || shader.stages.empty() || shader.type == shaderType_t::SCREEN_2D || shader.polygonOffset)
        return false;
    // A heat haze and a liquid show what lies behind them, and their renderers never write depth.
    const shaderStage_t& first = shader.stages.front();
    if (first.type == HEATHAZEMAP || first.type == LIQUIDMAP)
        return false;
    uint32_t state = first.stateBits;
    // A stage that tests for equal depth relies on depth already written, so it gains nothing from
    // a prepass.
    return (state & STATE_DEPTHMASK_TRUE) && !(state & STATE_DEPTHFUNC_EQUAL);
}

/// A material that writes only the depth of the first stage, or null if none can be made.
shader_t* FindDepthCompanion(const shader_t& shader) {
    if (!CheckNameLength("FinishShader", shader.name, DEPTH_SUFFIX))
        return nullptr;

    bool alphaTested = shader.stages.front().stateBits & STATE_ATEST_BITS;
    // Surfaces without alpha test, deforms or special culling leave the same kind of depth, so
    // they share the default material's companion. While the default material itself is being made
    // there is none to share, and it builds its own.
    bool plain = !alphaTested && shader.cullType == cullType_t::FRONT_SIDED && shader.deforms.empty();
    if (plain && trMaterials.defaultShader)
        return trMaterials.defaultShader->depthPrepassShader;

    shader_t depth = shader;
    depth.name += DEPTH_SUFFIX;
    depth.sort = SS_DEPTH;
    // Only the first stage counts, and it exists because NeedsDepthPrepass refuses a material
    // without stages.
    depth.stages.resize(1);
    shaderStage_t& stage = depth.stages.front();
    stage.type = COLORMAP;
    // The colour mask blocks colour writes. The depth write comes along from the original, so this
    // copy must be made before FinishShader clears it there.
    stage.stateBits = (stage.stateBits & ~STATE_BLEND_BITS) | STATE_COLORMASK_BITS;
    // An alpha-tested stage keeps its image and alpha, which decide where holes are. For others
    // the image cannot change the depth, so plain white will do.
    if (!alphaTested) {
        stage.bundle[BUNDLE_COLOR] = {};
        stage.bundle[BUNDLE_COLOR].image[0] = trImages.whiteImage;
        stage.tcGenEnvironment = stage.tcGenLightmap = false;
        stage.rgbGen = colorGen_t::IDENTITY;
        stage.alphaGen = alphaGen_t::IDENTITY;
    }
    SetStagesRenderers(depth);
    return MakeShaderPermanent(std::move(depth));
}

void RecordStageCount(const shader_t& shader) {
    constexpr int GROUP = 4;
    // Rounds up to a multiple of 4: 5 stages count as 8, and 4 stay 4.
    int rounded = (static_cast<int>(shader.stages.size()) + GROUP - 1) / GROUP * GROUP;
    if (glConfig2.materialSystemInUse && !trMaterials.worldLoaded)
        trMaterials.maxStages = std::max(trMaterials.maxStages, rounded);
}

} // namespace

void RemoveInactiveStages(shader_t& shader) {
    std::erase_if(shader.stages, [](const shaderStage_t& stage) { return !stage.active; });
}

shader_t* FinishShader(shader_t&& shader) {
    // 0 means that the material gave no range of its own.
    if (shader.portalRange == 0)
        shader.portalRange = r_portalDefaultRange.Get();
    // Comes before validation, so that an added falloff is checked like the other stages.
    if (shader.type == shaderType_t::LIGHT)
        CompleteLightStages(shader);
    ValidateStages(shader);
    // Needs the validated stages, and must precede ConfigureStages, which reads the sort.
    shader.sort = ChooseSort(shader);
    // With shadow mapping, an alpha-tested material casts shadows even if it asked for none.
    if (glConfig2.shadowMapping && shader.hasAlphaTest)
        shader.noShadows = false;
    // Maps must be in their final bundles before ConfigureStages looks for them there.
    CollapseStages(shader);
    ConfigureStages(shader);
    SetStagesRenderers(shader);

    // `shader` has been moved from after this; only `permanent` may be used.
    shader_t* permanent = MakeShaderPermanent(std::move(shader));
    if (!permanent)
        return nullptr;
    if (NeedsDepthPrepass(*permanent))
        permanent->depthPrepassShader = FindDepthCompanion(*permanent);
    // The companion has already written this depth. If none could be made, the stage goes on
    // writing its own.
    if (permanent->depthPrepassShader)
        permanent->stages.front().stateBits &= ~STATE_DEPTHMASK_TRUE;
    RecordStageCount(*permanent);
    return permanent;
}

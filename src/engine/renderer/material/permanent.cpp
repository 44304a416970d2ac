/*
 * Gives material stages their renderers and enters finished materials into the registry. A fixed
 * table maps a stage's type to a renderer and to its part in the shadow fill and dynamic light
 * passes. Registration then moves the material to the heap and links it by handle, by sort and by
 * name, all in `trMaterials`. Both steps read the material's sort, so it must be settled before
 * either runs.
 */
#include <algorithm>

#include "common/surface_flags.h"
#include "engine/core/log.h"
#include "engine/renderer/material/finish.h"
#include "engine/renderer/material/registry.h"

namespace {

using enum stageType_t;
using enum StageRenderer;

struct RendererRow {
    stageType_t type;
    StageRenderer renderer;
    bool shadowFillPass = false;
    bool dynamicLightPass = false;
};

// Flags left out are false: a REFLECTIONMAP stage joins neither pass.
constexpr RendererRow RENDERERS[] = {
    {COLORMAP, GENERIC, true},
    {DIFFUSEMAP, LIGHT_MAPPING, true, true},
    {LIGHTMAP, LIGHT_MAPPING, true, true},
    {COLLAPSE_DIFFUSEMAP, LIGHT_MAPPING, true, true},
    {COLLAPSE_COLORMAP, LIGHT_MAPPING, true},
    {REFLECTIONMAP, REFLECTION},
    {COLLAPSE_REFLECTIONMAP, REFLECTION},
    {SKYBOXMAP, SKYBOX},
    {SCREENMAP, SCREEN},
    {PORTALMAP, PORTAL},
    {HEATHAZEMAP, HEAT_HAZE},
    {LIQUIDMAP, LIQUID},
    {STYLELIGHTMAP, GENERIC_3D, true},
    {STYLECOLORMAP, GENERIC_3D, true},
    {ATTENUATIONMAP_XY, NOP, false, true},
    {ATTENUATIONMAP_XZ, NOP, false, true},
};

void InsertBySort(shader_t& shader) {
    std::vector<shader_t*>& sorted = trMaterials.sortedShaders;
    // The upper bound puts a material after those of equal sort, which keeps them in handle order.
    auto place = std::upper_bound(sorted.begin(), sorted.end(), shader.sort,
                                  [](shaderSort_t sort, const shader_t* other) { return sort < other->sort; });
    // Only entries from the new one on have shifted. With sorts 3, 3, 6, another 3 lands at 2 and
    // the 6 goes from 2 to 3.
    for (place = sorted.insert(place, &shader); place != sorted.end(); ++place)
        (*place)->sortedIndex = static_cast<int>(place - sorted.begin());
}

} // namespace

void SetStagesRenderers(shader_t& shader) {
    for (size_t i = 0; i < shader.stages.size(); i++) {
        shaderStage_t& stage = shader.stages[i];
        auto row = std::find_if(std::begin(RENDERERS), std::end(RENDERERS),
                                [&](const RendererRow& candidate) { return candidate.type == stage.type; });
        if (row == std::end(RENDERERS)) {
            Log::Warn("Missing renderer for stage type %d in shader %s, stage %d", stage.type, shader.name, i);
            // The stage keeps the renderer and pass flags it came with.
            continue;
        }
        stage.colorRenderer = row->renderer;
        // A COLORMAP stage fills shadows only in a material sorted no later than SS_OPAQUE; for
        // other types the row alone decides.
        stage.shadowFillPass = row->shadowFillPass && (stage.type != COLORMAP || shader.sort <= SS_OPAQUE);
        stage.dynamicLightPass = row->dynamicLightPass;
    }
}

shader_t* MakeShaderPermanent(shader_t&& shader) {
    if (trMaterials.shaders.size() == MAX_SHADERS) {
        Log::Warn("MakeShaderPermanent - MAX_SHADERS hit");
        return nullptr;
    }

    // Opaque sorts take EQUAL even with CONTENTS_FOG; a later sort without that flag keeps its
    // mode.
    if (shader.sort <= SS_OPAQUE)
        shader.fogPassMode = FogPass::EQUAL;
    else if (shader.contentFlags & CONTENTS_FOG)
        shader.fogPassMode = FogPass::LESS_EQUAL;
    // Taken before the append, so the size is the new material's own slot.
    shader.index = static_cast<int>(trMaterials.shaders.size());
    shader.stages.shrink_to_fit();

    // The lists hold plain pointers, which stay valid as the vector grows because each material
    // has its own allocation. From here `shader` is moved from, so the name is read from
    // `permanent`.
    shader_t& permanent = *trMaterials.shaders.emplace_back(std::make_unique<shader_t>(std::move(shader)));
    InsertBySort(permanent);
    trMaterials.shadersByName[permanent.name].push_back(&permanent);
    return &permanent;
}

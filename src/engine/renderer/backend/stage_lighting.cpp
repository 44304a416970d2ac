/*
 * Draws stages that are lit by light maps, the light grid, vertex colours or nothing at all.
 * ChooseStageLighting makes that choice from the surface and the world's modes, and the callbacks
 * of LIGHT_MAPPING_STAGE each ask it again, so macros, uniforms and images agree as long as
 * trWorld does not change between the calls. ChooseLightImages then turns the choice into two
 * images, with plain ones as fallbacks. Render_lightMapping settles the state bits and runs the
 * usual set-up and draw.
 */
#include "engine/renderer/backend/stage_lighting.h"

#include "common/surface_flags.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_reflection.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/world/tr_world.h"

namespace {

bool InRange(int number, const std::vector<image_t*>& images) {
    // An entry in range can still be null, and counts as missing.
    return number >= 0 && number < std::ssize(images) && images[number];
}

bool IsVertexLit(const shader_t& material) {
    // The first stage alone decides this for the whole material.
    return !material.stages.empty() && (material.stages.front().rgbGen == colorGen_t::VERTEX);
}

bool ReflectiveSpecular(const shaderStage_t& stage) {
    // Both the macro and the binding of the environment maps depend on this test, so a permutation
    // that reads the maps also gets them.
    return stage.enableSpecularMapping && glConfig2.cubeProbesBuilt && !(backEnd.refdef.rdflags & REFDEF_NOPROBEVIEW);
}

bool TiledLights() {
    return glConfig2.realtimeLighting && r_realtimeLightingRenderer.Get() == REALTIME_LIGHTING_TILED;
}

void SetMacros(GLShader& program, const StageSurface& surface) {
    const StageLighting lighting = ChooseStageLighting(surface);
    const shaderStage_t& stage = surface.stage;
    program.SetMacro(USE_BSP_SURFACE, surface.worldSurface);
    program.SetMacro(USE_DELUXE_MAPPING, lighting.deluxe == deluxeMode_t::MAP);
    program.SetMacro(USE_GRID_LIGHTING, lighting.light == lightMode_t::GRID);
    program.SetMacro(USE_GRID_DELUXE_MAPPING, lighting.deluxe == deluxeMode_t::GRID);
    program.SetMacro(USE_HEIGHTMAP_IN_NORMALMAP, stage.heightMapInNormalMap);
    program.SetMacro(USE_RELIEF_MAPPING, stage.enableReliefMapping);
    program.SetMacro(USE_PHYSICAL_MAPPING, stage.enablePhysicalMapping);
    program.SetMacro(USE_REFLECTIVE_SPECULAR, ReflectiveSpecular(stage));
}

void SetTiledLights(GLShader& program) {
    // The tiled count is used only if this view has shader lights of its own; otherwise zero is
    // sent.
    program.Set(u_numLights, backEnd.refdef.numShaderLights > 0 ? backEnd.numTiledLights : 0);
    if (trBuffers.dlightUBO)
        program.Set(u_Lights, trBuffers.dlightUBO.Get());
    SetImage(program, u_LightTiles, trImages.lighttileRenderImage);
}

void SetViewValues(GLShader& program, const StageSurface& surface) {
    // World surfaces get the eye in the current object's space and no model matrix; others get the
    // eye in world space and the matrix to bring vertices there. USE_BSP_SURFACE splits the
    // permutations by the same flag, so surfaces with equal macros still share these values.
    if (surface.worldSurface) {
        program.Set(u_ViewOrigin, backEnd.orientation.viewOrigin);
    } else {
        program.Set(u_ViewOrigin, backEnd.viewParms.orientation.origin);
        program.Set(u_ModelMatrix, backEnd.orientation.transformMatrix);
    }
    program.Set(u_ModelViewProjectionMatrix, glState.ModelViewProjectionMatrix());
    if (TiledLights())
        SetTiledLights(program);
    program.Set(u_Time, RB_DeformTime());

    const StageLighting lighting = ChooseStageLighting(surface);
    // Either half of the lighting can come from the grid, and both halves need its origin and
    // scale to find their place in it.
    const bool usesGrid = lighting.light == lightMode_t::GRID || lighting.deluxe == deluxeMode_t::GRID;
    if (usesGrid && trWorld.world) {
        program.Set(u_LightGridOrigin, trWorld.world->lightGridGLOrigin);
        program.Set(u_LightGridScale, trWorld.world->lightGridGLScale);
    }
}

/// Positive for stages that are brightened as the map asks, negative for the others (which the glow map reads).
float InverseLightFactor(const StageSurface& surface, lightMode_t light) {
    const float factor = RB_InverseLightFactor();
    if (light == lightMode_t::FULLBRIGHT)
        return factor;
    // The sign carries the flag and the magnitude stays the same: with a factor of 0.5, a stage
    // that asks for scaling sends 0.5 and another sends -0.5.
    return surface.stage.scaleByInverseLightFactor ? factor : -factor;
}

void SetColors(GLShader& program, const StageSurface& surface, lightMode_t light) {
    const shaderStage_t& stage = surface.stage;
    Vec4 color = tess.stageColor;
    colorGen_t rgbGen = stage.rgbGen;
    // The vertex colours carry the light alone.
    if (light == lightMode_t::VERTEX) {
        // The constant colour's red, green and blue are dropped and its alpha kept, so the stage's
        // own alphaGen still works with the value computed for it.
        color = {0, 0, 0, color.a};
        rgbGen = colorGen_t::VERTEX;
    }
    program.SetColorModulate(rgbGen, stage.alphaGen);
    program.Set(u_Color, color);
    program.SetAlphaTest(stage.stateBits, RB_EntityAlpha());
    program.Set(u_InverseLightFactor, InverseLightFactor(surface, light));
}

void SetMaps(GLShader& program, const shaderStage_t& stage) {
    SetReliefValues(program, stage);

    SetImage(program, u_DiffuseMap, stage.bundle[BUNDLE_COLOR].image[0]);
    // A pure light map stage sends no matrix for its colour bundle.
    if (stage.type != stageType_t::LIGHTMAP)
        program.Set(u_TextureMatrix, tess.bundleTexMatrices[BUNDLE_COLOR]);

    // The image is bound even with normal mapping off if it also holds the heights, which relief
    // mapping reads.
    if (r_normalMapping.Get() || stage.heightMapInNormalMap)
        SetImage(program, u_NormalMap, stage.bundle[BUNDLE_NORMAL].image[0]);
    SetNormalScale(program, stage);

    if (stage.enableSpecularMapping || stage.enablePhysicalMapping)
        SetImage(program, u_MaterialMap, stage.bundle[BUNDLE_MATERIAL].image[0]);
    if (stage.enableSpecularMapping) {
        const float low = RB_EvalExpression(stage.specularExponentMinExp, r_specularExponentMin.Get());
        const float high = RB_EvalExpression(stage.specularExponentMaxExp, r_specularExponentMax.Get());
        // Sent as range and minimum: exponents from 16 to 64 go out as (48, 16).
        program.Set(u_SpecularExponent, Vec2(high - low, low));
    }
    if (r_glowMapping.Get())
        SetImage(program, u_GlowMap, stage.bundle[BUNDLE_GLOW].image[0]);
}

void SetLightImages(GLShader& program, const StageSurface& surface, const StageLighting& lighting) {
    const auto [light, deluxe] = ChooseLightImages(surface, lighting);
    // Grid images and flat maps have separate samplers, and the test matches the USE_GRID_LIGHTING
    // and USE_GRID_DELUXE_MAPPING macros.
    if (lighting.light == lightMode_t::GRID)
        SetImage(program, u_LightGrid1, light);
    else
        SetImage(program, u_LightMap, light);
    if (lighting.deluxe == deluxeMode_t::GRID)
        SetImage(program, u_LightGrid2, deluxe);
    else
        SetImage(program, u_DeluxeMap, deluxe);
}

void SetSurfaceValues(GLShader& program, const StageSurface& surface) {
    const StageLighting lighting = ChooseStageLighting(surface);
    SetColors(program, surface, lighting.light);
    SetMaps(program, surface.stage);
    if (ReflectiveSpecular(surface.stage))
        SetEnvironmentMaps(program);
    SetLightImages(program, surface, lighting);
}

} // namespace

const StageKind LIGHT_MAPPING_STAGE = {SetMacros, SetViewValues, SetSurfaceValues};

StageLightImages ChooseLightImages(const StageSurface& surface, const StageLighting& lighting) {
    // These stay in place for vertex light, for fullbright and for a map number that the world
    // lacks, so no sampler is left with a stale image from an earlier draw.
    StageLightImages images{trImages.whiteImage, trImages.blackImage};
    if (lighting.light == lightMode_t::GRID)
        images.light = trWorld.lightGrid1Image;
    else if (lighting.light == lightMode_t::MAP && InRange(surface.lightmapNum, trWorld.lightmaps))
        images.light = trWorld.lightmaps[surface.lightmapNum];
    if (lighting.deluxe == deluxeMode_t::GRID)
        images.deluxe = trWorld.lightGrid2Image;
    else if (lighting.deluxe == deluxeMode_t::MAP && InRange(surface.lightmapNum, trWorld.deluxemaps))
        images.deluxe = trWorld.deluxemaps[surface.lightmapNum];
    return images;
}

// Fullbright is settled first: collapsed colour stages get it, and so do SURF_NOLIGHTMAP materials
// unless their first stage takes vertex colours. Models then use the model modes, whatever their
// light map number. A world surface with number -1 in a light-mapped world falls back to vertex
// light without deluxe mapping; with a valid number it gets the world's modes.
StageLighting ChooseStageLighting(const StageSurface& surface) {
    constexpr StageLighting FULLBRIGHT{lightMode_t::FULLBRIGHT, deluxeMode_t::NONE};
    const shader_t& material = surface.material;
    const bool collapsedColor = surface.stage.type == stageType_t::COLLAPSE_COLORMAP;
    if (material.surfaceFlags & SURF_NOLIGHTMAP) {
        if (material.stages.empty() || collapsedColor || !IsVertexLit(material))
            return FULLBRIGHT;
    } else if (collapsedColor) {
        return FULLBRIGHT;
    }

    if (!surface.worldSurface)
        return {trWorld.modelLight, trWorld.modelDeluxe};
    // Only the light map is checked. If the deluxe map of that number is absent, the mode stays
    // and ChooseLightImages supplies black.
    if (trWorld.worldLight == lightMode_t::MAP && !InRange(surface.lightmapNum, trWorld.lightmaps))
        return {lightMode_t::VERTEX, deluxeMode_t::NONE};
    return {trWorld.worldLight, trWorld.worldDeluxe};
}

void Render_lightMapping(const shaderStage_t& stage) {
    // The choice is needed here, ahead of the callbacks, because Tess_SetUpStage passes the state
    // bits to GL_State before it calls them.
    const StageLighting lighting =
        ChooseStageLighting({*tess.surfaceShader, stage, tess.lightmapNum, tess.worldSurface});
    uint32_t stateBits = stage.stateBits;
    // The light map view keeps just the state bits inside this mask, and only for stages that
    // really use a light map; grid, vertex and fullbright stages keep their state.
    if (lighting.light == lightMode_t::MAP && r_showLightMaps.Get())
        stateBits &= 0xFC7E0000;
    Tess_SetUpStage("Render_lightMapping", LIGHT_MAPPING_STAGE, *gl_lightMappingShader, stage, stateBits);
    Tess_DrawWithProgram(*gl_lightMappingShader);
}

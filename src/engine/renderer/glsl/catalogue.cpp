/*
 * Builds the table that tells the renderer the sources, condition, attributes, macros and uniforms
 * of each GLSL program. Rows gives the plain programs in full and puts a short placeholder where a
 * material system twin belongs. WithTwins replaces each placeholder with a copy of its plain row,
 * adjusted by TwinOf, and strips the twin-only uniforms from the plain programs. The table is
 * built once, on the first call of ProgramCatalogue, and stays constant after that. Conditions are
 * kept as function pointers, so building it reads no setting, and programs that are not wanted are
 * listed too.
 */
#include "engine/renderer/glsl/catalogue.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/glsl/programs.h"

namespace {

// Shared by the rows that need more than a position, which is all that a row gets if it names no
// attributes. Macros add theirs on top: with USE_VERTEX_ANIMATION on, a SURFACE program also reads
// ATTR_POSITION2 and ATTR_QTANGENT2.
constexpr AttributeBits SURFACE = ATTR_POSITION | ATTR_TEXCOORD | ATTR_QTANGENT;

// Marks a uniform that the twin has and the plain program lacks. It is still written in the plain
// row, because the twin is copied from there; WithTwins then takes it out of the plain program.
// The argument is a copy, so the mark holds for this one row. A uniform with a texture unit goes
// in braces, as in TwinOnly({u_LightTiles, 9}).
constexpr ProgramUniform TwinOnly(ProgramUniform uniform) {
    uniform.twinOnly = true;
    return uniform;
}

/// Stands where the material system's twin of the row `plain` is created; the rest of it is derived from that row.
ProgramSpec Twin(std::string_view plain, GLShader*& variable) {
    // The name is that of the plain row, without a suffix, because WithTwins finds the row by it.
    // The address of the variable is kept and not its value, so the shader can be assigned later.
    // Only name and variable are carried over to the twin; a macro or uniform added here would be
    // lost.
    return {.name = std::string(plain), .variable = &variable, .useMaterialSystem = true};
}

// The condition of the four compute rows. Twins do not have it: they take over the condition of
// their plain row and are told apart by useMaterialSystem.
bool MaterialSystem() {
    return glConfig2.materialSystemInUse;
}

// Cannot hold together with TiledLights, as one setting picks the renderer for both. With realtime
// lighting off both are false, and then neither the forwardLighting programs nor the depthtile and
// lighttile programs are wanted.
bool ForwardLights() {
    return glConfig2.realtimeLighting && r_realtimeLightingRenderer.Get() == REALTIME_LIGHTING_LEGACY;
}

// Together with ShadowMaps this also calls for forwardLighting_projXYZ. The omni and sun variants
// are wanted for the legacy renderer alone.
bool TiledLights() {
    return glConfig2.realtimeLighting && r_realtimeLightingRenderer.Get() == REALTIME_LIGHTING_TILED;
}

bool Bloom() {
    return glConfig2.bloom;
}

bool ShadowMaps() {
    return glConfig2.shadowMapping;
}

// Either feature is enough to need the two blur passes: with bloom off and shadow mapping on,
// blurX and blurY are still wanted.
bool Blur() {
    return Bloom() || ShadowMaps();
}

bool Ssao() {
    // Logged at each call while the setting is on and the extension is missing, so asking often
    // repeats the warning.
    if (r_ssao.Get() && !glConfig2.textureGatherAvailable)
        Log::Warn("SSAO not used because GL_ARB_texture_gather is not available.");
    // The setting itself is left on, so the extension has to be tested here again.
    return r_ssao.Get() && glConfig2.textureGatherAvailable;
}

/// In the order of creation. A sampler stands in braces with its texture unit.
std::vector<ProgramSpec> Rows() {
    // Shared by the three forwardLighting rows, so that a bit means the same macro in each: bit 0
    // is USE_VERTEX_SKINNING and bit 4 is USE_SHADOWING. The order in a list is the order of the
    // bits, and a macro put in front shifts all those behind it. No row may list more than
    // MAX_SHADER_MACROS, as the header of a cache file holds no more; lightMapping has reached
    // that limit of 10.
    const std::vector FORWARD_MACROS = {USE_VERTEX_SKINNING, USE_VERTEX_ANIMATION, USE_HEIGHTMAP_IN_NORMALMAP,
                                        USE_RELIEF_MAPPING, USE_SHADOWING};
    // clang-format off
    return {
        {.name = "generic2D", .mainShaderName = "generic", .variable = &gl_generic2DShader, .attributes = SURFACE,
         .macros = {USE_DEPTH_FADE}, .fixedMacro = "GENERIC_2D",
         .uniforms = {{u_ColorMap, 0}, {u_DepthMap, 1}, u_TextureMatrix, u_AlphaThreshold, u_ModelMatrix,
                      u_ModelViewProjectionMatrix, u_ColorModulate, u_Color, u_DepthScale, u_Time}},

        {.name = "generic", .mainShaderName = "generic", .variable = &gl_genericShader, .attributes = SURFACE,
         .macros = {USE_VERTEX_SKINNING, USE_VERTEX_ANIMATION, USE_TCGEN_ENVIRONMENT, USE_TCGEN_LIGHTMAP,
                    USE_DEPTH_FADE},
         .uniforms = {{u_ColorMap, 0}, {u_DepthMap, 1}, u_TextureMatrix, u_ViewOrigin, u_ViewUp, u_AlphaThreshold,
                      u_ModelMatrix, u_ModelViewProjectionMatrix, u_InverseLightFactor, u_ColorModulate, u_Color,
                      u_Bones, u_VertexInterpolation, u_DepthScale, TwinOnly(u_ShowTris), TwinOnly(u_MaterialColour),
                      u_Time}},

        {.name = "lightMapping", .mainShaderName = "lightMapping", .variable = &gl_lightMappingShader,
         .attributes = SURFACE | ATTR_COLOR,
         .macros = {USE_BSP_SURFACE, USE_VERTEX_SKINNING, USE_VERTEX_ANIMATION, USE_DELUXE_MAPPING,
                    USE_GRID_LIGHTING, USE_GRID_DELUXE_MAPPING, USE_HEIGHTMAP_IN_NORMALMAP, USE_RELIEF_MAPPING,
                    USE_REFLECTIVE_SPECULAR, USE_PHYSICAL_MAPPING},
         .uniforms = {{u_DiffuseMap, 0}, {u_NormalMap, 1}, {u_HeightMap, 2}, {u_MaterialMap, 3}, {u_LightMap, 4},
                      {u_DeluxeMap, 5}, {u_GlowMap, 6}, {u_EnvironmentMap0, 7}, {u_EnvironmentMap1, 8},
                      {u_LightGrid1, 4}, {u_LightGrid2, 5}, {u_LightTiles, 9}, u_TextureMatrix, u_SpecularExponent,
                      u_ColorModulate, u_Color, u_AlphaThreshold, u_ViewOrigin, u_ModelMatrix,
                      u_ModelViewProjectionMatrix, u_InverseLightFactor, u_Bones, u_VertexInterpolation,
                      u_ReliefDepthScale, u_ReliefOffsetBias, u_NormalScale, u_EnvironmentInterpolation,
                      u_LightGridOrigin, u_LightGridScale, u_numLights, {u_Lights, 10}, TwinOnly(u_ShowTris),
                      TwinOnly(u_MaterialColour), u_Time}},

        Twin("generic", gl_genericShaderMaterial),
        Twin("lightMapping", gl_lightMappingShaderMaterial),

        {.name = "clearSurfaces", .mainShaderName = "clearSurfaces", .variable = &gl_clearSurfacesShader,
         .wanted = MaterialSystem, .compute = true,
         .uniforms = {u_Frame}},

        {.name = "processSurfaces", .mainShaderName = "processSurfaces", .variable = &gl_processSurfacesShader,
         .wanted = MaterialSystem, .compute = true,
         .uniforms = {u_Frame, u_ViewID, u_SurfaceCommandsOffset}},

        {.name = "depthReduction", .mainShaderName = "depthReduction", .variable = &gl_depthReductionShader,
         .wanted = MaterialSystem, .compute = true,
         .uniforms = {u_ViewWidth, u_ViewHeight, u_InitialDepthLevel}},

        {.name = "cull", .mainShaderName = "cull", .variable = &gl_cullShader, .wanted = MaterialSystem,
         .compute = true, .needsWorld = true,
         .uniforms = {u_Frame, u_ViewID, u_TotalDrawSurfs, u_SurfaceCommandsOffset, u_Frustum, u_UseFrustumCulling,
                      u_UseOcclusionCulling, u_CameraPosition, u_ModelViewMatrix, u_FirstPortalGroup, u_TotalPortals,
                      u_ViewWidth, u_ViewHeight, u_P00, u_P11}},

        {.name = "forwardLighting_projXYZ", .mainShaderName = "forwardLighting",
         .variable = &gl_forwardLightingShader_projXYZ,
         .wanted = [] { return ForwardLights() || (TiledLights() && ShadowMaps()); }, .attributes = SURFACE,
         .macros = FORWARD_MACROS, .fixedMacro = "LIGHT_PROJ",
         .uniforms = {{u_DiffuseMap, 0}, {u_NormalMap, 1}, {u_MaterialMap, 2}, {u_AttenuationMapXY, 3},
                      {u_AttenuationMapZ, 4}, {u_ShadowMap0, 5}, {u_ShadowClipMap0, 7}, {u_RandomMap, 6},
                      {u_HeightMap, 15}, u_TextureMatrix, u_SpecularExponent, u_AlphaThreshold, u_ColorModulate,
                      u_Color, u_ViewOrigin, u_LightOrigin, u_LightColor, u_InverseLightFactor, u_LightRadius,
                      u_LightScale, u_LightAttenuationMatrix, u_ShadowTexelSize, u_ShadowBlur, u_ShadowMatrix,
                      u_ModelMatrix, u_ModelViewProjectionMatrix, u_Bones, u_VertexInterpolation, u_ReliefDepthScale,
                      u_ReliefOffsetBias, u_NormalScale, u_Time}},

        {.name = "forwardLighting_omniXYZ", .mainShaderName = "forwardLighting",
         .variable = &gl_forwardLightingShader_omniXYZ, .wanted = ForwardLights, .attributes = SURFACE,
         .macros = FORWARD_MACROS,
         .uniforms = {{u_DiffuseMap, 0}, {u_NormalMap, 1}, {u_MaterialMap, 2}, {u_AttenuationMapXY, 3},
                      {u_AttenuationMapZ, 4}, {u_ShadowMap, 5}, {u_ShadowClipMap, 7}, {u_RandomMap, 6},
                      {u_HeightMap, 15}, u_TextureMatrix, u_SpecularExponent, u_AlphaThreshold, u_ColorModulate,
                      u_Color, u_ViewOrigin, u_LightOrigin, u_LightColor, u_InverseLightFactor, u_LightRadius,
                      u_LightScale, u_LightAttenuationMatrix, u_ShadowTexelSize, u_ShadowBlur, u_ModelMatrix,
                      u_ModelViewProjectionMatrix, u_Bones, u_VertexInterpolation, u_ReliefDepthScale,
                      u_ReliefOffsetBias, u_NormalScale, u_Time}},

        {.name = "forwardLighting_directionalSun", .mainShaderName = "forwardLighting",
         .variable = &gl_forwardLightingShader_directionalSun, .wanted = ForwardLights, .attributes = SURFACE,
         .macros = FORWARD_MACROS, .fixedMacro = "LIGHT_DIRECTIONAL",
         .uniforms = {{u_DiffuseMap, 0}, {u_NormalMap, 1}, {u_MaterialMap, 2}, {u_ShadowMap0, 5}, {u_ShadowMap1, 6},
                      {u_ShadowMap2, 7}, {u_ShadowMap3, 8}, {u_ShadowMap4, 9}, {u_ShadowClipMap0, 10},
                      {u_ShadowClipMap1, 11}, {u_ShadowClipMap2, 12}, {u_ShadowClipMap3, 13}, {u_ShadowClipMap4, 14},
                      {u_HeightMap, 15}, u_TextureMatrix, u_SpecularExponent, u_AlphaThreshold, u_ColorModulate,
                      u_Color, u_ViewOrigin, u_LightDir, u_LightColor, u_InverseLightFactor, u_LightRadius,
                      u_LightScale, u_LightAttenuationMatrix, u_ShadowTexelSize, u_ShadowBlur, u_ShadowMatrix,
                      u_ShadowParallelSplitDistances, u_ModelMatrix, u_ViewMatrix, u_ModelViewProjectionMatrix,
                      u_Bones, u_VertexInterpolation, u_ReliefDepthScale, u_ReliefOffsetBias, u_NormalScale,
                      u_Time}},

        {.name = "depthtile1", .mainShaderName = "depthtile1", .variable = &gl_depthtile1Shader,
         .wanted = TiledLights,
         .uniforms = {{u_DepthMap, 0}, u_ModelViewProjectionMatrix, u_zFar}},

        {.name = "depthtile2", .mainShaderName = "depthtile2", .variable = &gl_depthtile2Shader,
         .wanted = TiledLights,
         .uniforms = {{u_DepthMap, 0}, u_ModelViewProjectionMatrix}},

        {.name = "lighttile", .mainShaderName = "lighttile", .variable = &gl_lighttileShader, .wanted = TiledLights,
         .attributes = ATTR_POSITION | ATTR_TEXCOORD,
         .uniforms = {{u_DepthMap, 0}, {u_Lights, 1}, u_numLights, u_lightLayer, u_ModelMatrix, u_zFar}},

        {.name = "reflection", .mainShaderName = "reflection_CB", .variable = &gl_reflectionShader,
         .wanted = [] { return glConfig2.reflectionMapping; },
         .attributes = SURFACE,
         .macros = {USE_VERTEX_SKINNING, USE_VERTEX_ANIMATION, USE_HEIGHTMAP_IN_NORMALMAP, USE_RELIEF_MAPPING},
         .uniforms = {{u_ColorMapCube, 0}, {u_NormalMap, 1}, {u_HeightMap, 15}, u_TextureMatrix, u_ViewOrigin,
                      u_ModelMatrix, u_ModelViewProjectionMatrix, u_Bones, u_ReliefDepthScale, u_ReliefOffsetBias,
                      u_NormalScale, u_VertexInterpolation, u_CameraPosition, u_InverseLightFactor, u_Time}},

        Twin("reflection", gl_reflectionShaderMaterial),

        {.name = "skybox", .mainShaderName = "skybox", .variable = &gl_skyboxShader,
         .wanted = [] { return r_drawSky.Get(); },
         .uniforms = {{u_ColorMapCube, 0}, {u_CloudMap, 1}, u_TextureMatrix, u_ViewOrigin, u_CloudHeight,
                      u_UseCloudMap, u_AlphaThreshold, u_ModelMatrix, u_ModelViewProjectionMatrix,
                      u_InverseLightFactor}},

        Twin("skybox", gl_skyboxShaderMaterial),

        {.name = "fogGolva3", .mainShaderName = "fogGolva3", .variable = &gl_fogGolva3Shader,
         .attributes = ATTR_POSITION | ATTR_QTANGENT,
         .macros = {USE_VERTEX_SKINNING, USE_VERTEX_ANIMATION},
         .uniforms = {{u_ColorMap, 0}, u_ModelMatrix, u_ModelViewProjectionMatrix, u_InverseLightFactor, u_Color,
                      u_Bones, u_VertexInterpolation, u_FogDistanceVector, u_FogDepthVector, u_FogEyeT, u_Time}},

        Twin("fogGolva3", gl_fogGolva3ShaderMaterial),

        {.name = "fogGlobal", .mainShaderName = "fogGlobal", .variable = &gl_fogGlobalShader,
         .uniforms = {{u_ColorMap, 0}, {u_DepthMap, 1}, u_ViewOrigin, u_ViewMatrix, u_ModelViewProjectionMatrix,
                      u_UnprojectMatrix, u_InverseLightFactor, u_Color, u_FogDistanceVector, u_FogDepthVector}},

        {.name = "heatHaze", .mainShaderName = "heatHaze", .variable = &gl_heatHazeShader,
         .wanted = [] { return r_heatHaze.Get() != 0; },
         .attributes = SURFACE,
         .macros = {USE_VERTEX_SKINNING, USE_VERTEX_ANIMATION},
         .uniforms = {{u_CurrentMap, 1}, {u_NormalMap, 0}, {u_HeightMap, 15}, u_TextureMatrix, u_ViewOrigin,
                      u_ViewUp, TwinOnly(u_DeformEnable), u_DeformMagnitude, u_ModelMatrix,
                      u_ModelViewProjectionMatrix, u_ModelViewMatrixTranspose, u_ProjectionMatrixTranspose,
                      u_ColorModulate, u_Color, u_Bones, u_NormalScale, u_VertexInterpolation, u_Time}},

        Twin("heatHaze", gl_heatHazeShaderMaterial),

        {.name = "screen", .mainShaderName = "screen", .variable = &gl_screenShader, .wanted = Bloom,
         .uniforms = {{u_CurrentMap, 0}, u_ModelViewProjectionMatrix}},

        Twin("screen", gl_screenShaderMaterial),

        {.name = "contrast", .mainShaderName = "contrast", .variable = &gl_contrastShader, .wanted = Bloom,
         .uniforms = {{u_ColorMap, 0}, u_ModelViewProjectionMatrix, u_InverseLightFactor}},

        {.name = "portal", .mainShaderName = "portal", .variable = &gl_portalShader,
         .wanted = [] { return !r_noportals.Get() || r_liquidMapping.Get(); },
         .uniforms = {{u_CurrentMap, 0}, u_ModelViewMatrix, u_ModelViewProjectionMatrix, u_InversePortalRange,
                      u_InverseLightFactor}},

        {.name = "cameraEffects", .mainShaderName = "cameraEffects", .variable = &gl_cameraEffectsShader,
         .attributes = ATTR_POSITION | ATTR_TEXCOORD,
         .uniforms = {{u_ColorMap3D, 3}, {u_CurrentMap, 0}, u_ColorModulate, u_TextureMatrix,
                      u_ModelViewProjectionMatrix, u_LightFactor, u_DeformMagnitude, u_InverseGamma}},

        {.name = "blurX", .mainShaderName = "blurX", .variable = &gl_blurXShader, .wanted = Blur,
         .uniforms = {{u_ColorMap, 0}, u_ModelViewProjectionMatrix, u_DeformMagnitude, u_TexScale}},

        {.name = "blurY", .mainShaderName = "blurY", .variable = &gl_blurYShader, .wanted = Blur,
         .uniforms = {{u_ColorMap, 0}, u_ModelViewProjectionMatrix, u_DeformMagnitude, u_TexScale}},

        {.name = "shadowFill", .mainShaderName = "shadowFill", .variable = &gl_shadowFillShader,
         .wanted = ShadowMaps, .attributes = SURFACE,
         .macros = {USE_VERTEX_SKINNING, USE_VERTEX_ANIMATION, LIGHT_DIRECTIONAL},
         .uniforms = {{u_ColorMap, 0}, u_TextureMatrix, u_ViewOrigin, u_AlphaThreshold, u_LightOrigin, u_LightRadius,
                      u_ModelMatrix, u_ModelViewProjectionMatrix, u_Color, u_Bones, u_VertexInterpolation, u_Time}},

        {.name = "debugShadowMap", .mainShaderName = "debugShadowMap", .variable = &gl_debugShadowMapShader,
         .wanted = ShadowMaps,
         .uniforms = {{u_CurrentMap, 0}, u_ModelViewProjectionMatrix}},

        {.name = "liquid", .mainShaderName = "liquid", .variable = &gl_liquidShader,
         .wanted = [] { return r_liquidMapping.Get() != 0; },
         .attributes = SURFACE,
         .macros = {USE_HEIGHTMAP_IN_NORMALMAP, USE_RELIEF_MAPPING},
         .uniforms = {{u_CurrentMap, 0}, {u_DepthMap, 2}, {u_NormalMap, 3}, {u_PortalMap, 1}, {u_LightGrid1, 6},
                      {u_LightGrid2, 7}, {u_HeightMap, 15}, u_TextureMatrix, u_ViewOrigin, u_RefractionIndex,
                      u_ModelMatrix, u_ModelViewProjectionMatrix, u_UnprojectMatrix, u_FresnelPower, u_FresnelScale,
                      u_FresnelBias, u_ReliefDepthScale, u_ReliefOffsetBias, u_NormalScale, u_FogDensity, u_FogColor,
                      TwinOnly({u_LightTiles, 9}), u_SpecularExponent, u_LightGridOrigin, u_LightGridScale}},

        Twin("liquid", gl_liquidShaderMaterial),

        {.name = "motionblur", .mainShaderName = "motionblur", .variable = &gl_motionblurShader,
         .wanted = [] { return glConfig2.motionBlur; },
         .uniforms = {{u_ColorMap, 0}, {u_DepthMap, 1}, u_ModelViewProjectionMatrix, u_blurVec}},

        {.name = "ssao", .mainShaderName = "ssao", .variable = &gl_ssaoShader, .wanted = Ssao,
         .uniforms = {{u_DepthMap, 0}, u_ModelViewProjectionMatrix, u_UnprojectionParams, u_zFar}},

        {.name = "fxaa", .mainShaderName = "fxaa", .variable = &gl_fxaaShader,
         .wanted = [] { return r_FXAA.Get() != 0; },
         .uniforms = {{u_ColorMap, 0}, u_ModelViewProjectionMatrix}},
    };
    // clang-format on
}

/// The material system draws only the world, so a twin has no bones.
ProgramSpec TwinOf(ProgramSpec row, GLShader** variable) {
    // The row is a copy, so the plain program keeps its name. From generic comes genericMaterial,
    // while mainShaderName stays generic, and both are thus made from the same source files.
    row.name += "Material";
    // The copied row still points to the plain program's variable, which the twin must not share.
    row.variable = variable;
    row.useMaterialSystem = true;
    // This closes the gap in the list, so the bits of later macros move down by one. In generic,
    // bit 0 is USE_VERTEX_SKINNING and bit 1 is USE_VERTEX_ANIMATION; in genericMaterial, bit 0 is
    // USE_VERTEX_ANIMATION. MacroBits chosen for the one therefore mean something else for the
    // other. The bone attributes go too, since they belong to the macro and not to the row. A row
    // without the macro, such as screen, stays as it is.
    std::erase(row.macros, USE_VERTEX_SKINNING);
    // A ProgramUniform merely points to its UniformInfo, so comparing addresses finds u_Bones. The
    // twin-only uniforms stay in the twin, with their mark still set.
    std::erase_if(row.uniforms, [](const ProgramUniform& uniform) { return uniform.info == &u_Bones; });
    return row;
}

// Makes one program from each row and keeps the order. Rows that begin with generic, lightMapping
// and the placeholders for both give generic, lightMapping, genericMaterial and
// lightMappingMaterial.
std::vector<ProgramSpec> WithTwins(const std::vector<ProgramSpec>& rows) {
    // Searches the rows and not the finished programs, where the plain program has already lost
    // the uniforms that its twin needs. The result is a copy, which TwinOf is free to change.
    auto plainRow = [&](std::string_view name) {
        // A placeholder bears the same name as its plain row, so the flag has to be tested as
        // well. The iterator is dereferenced with no test for the end: each placeholder must name
        // a plain row of this list, though that row may stand before or after it.
        return *std::find_if(rows.begin(), rows.end(),
                             [&](const ProgramSpec& row) { return row.name == name && !row.useMaterialSystem; });
    };
    std::vector<ProgramSpec> programs;
    for (const ProgramSpec& row : rows) {
        if (row.useMaterialSystem) {
            // Everything but name and variable comes from the plain row, so a change to that row,
            // its condition included, reaches the twin by itself.
            programs.push_back(TwinOf(plainRow(row.name), row.variable));
            continue;
        }
        programs.push_back(row);
        // The copy is stripped and not the row, which must stay whole for a twin further down. In
        // generic this takes out u_ShowTris and u_MaterialColour.
        std::erase_if(programs.back().uniforms, [](const ProgramUniform& uniform) { return uniform.twinOnly; });
    }
    return programs;
}

} // namespace

std::span<const ProgramSpec> ProgramCatalogue() {
    // Built on the first call, by one thread alone even if several arrive at once. It lives until
    // the process ends, so the span and pointers to its rows can be kept.
    static const std::vector<ProgramSpec> programs = WithTwins(Rows());
    return programs;
}

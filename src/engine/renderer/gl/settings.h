#pragma once

#include <array>

#include "engine/renderer/gl/setting_types.h"

// The settings that several rooms of the renderer share. Whatever the type, Get() reads the value.

// Window, GL context and render thread.
extern IntSetting r_glMajorVersion, r_glMinorVersion, r_glAllowSoftware, r_glExtendedValidation, r_colorbits, r_mode,
    r_customwidth, r_customheight, r_smp;
extern TextSetting r_glProfile;
extern Latched<BoolCvar> r_glDebugProfile;
extern RangeCvar r_glDebugMode;
extern Cvar::Modified<BoolCvar> r_fullscreen, r_noBorder;
extern Cvar::Modified<RangeCvar> r_swapInterval;

// Images and texture filtering.
extern IntSetting r_picMip, r_imageMaxDimension, r_ignoreMaterialMinDimension, r_ignoreMaterialMaxDimension,
    r_replaceMaterialMinDimensionIfPresentWithMaxDimension, r_exportTextures, r_showImages;
extern TextSetting r_textureMode;
extern Latched<BoolCvar> r_preferBindlessTextures;
extern Latched<RangeCvar> r_imageFitScreen;

// Lighting.
extern IntSetting r_realtimeLightingCastShadows, r_precomputedLighting, r_lightStyles, r_lightScissors,
    r_noLightVisCull, r_noInteractionSort, r_halfLambertLighting, r_rimLighting;
extern FloatSetting r_forceAmbient, r_ambientScale, r_lightScale, r_rimExponent;
extern Latched<RangeCvar> r_realtimeLightingRenderer, r_lightMode;
extern Latched<BoolCvar> r_realtimeLighting, r_overbrightDefaultClamp, r_overbrightIgnoreMapSettings;
extern Latched<IntCvar> r_overbrightDefaultExponent;

// Surface mapping features.
extern IntSetting r_physicalMapping, r_specularMapping, r_deluxeMapping, r_normalMapping, r_highQualityNormalMapping,
    r_liquidMapping, r_reliefMapping, r_glowMapping, r_heatHaze;
extern FloatSetting r_specularExponentMin, r_specularExponentMax, r_specularScale, r_normalScale, r_reliefDepthScale;
extern Latched<BoolCvar> r_reflectionMapping;
extern Latched<RangeCvar> r_autoBuildCubeMaps, r_cubeProbeSize, r_cubeProbeSpacing;

// Shadows.
extern IntSetting r_softShadows, r_softShadowsPP, r_shadowMapSizeUltra, r_shadowMapSizeVeryHigh, r_shadowMapSizeHigh,
    r_shadowMapSizeMedium, r_shadowMapSizeLow, r_shadowMapSizeSunUltra, r_shadowMapSizeSunVeryHigh,
    r_shadowMapSizeSunHigh, r_shadowMapSizeSunMedium, r_shadowMapSizeSunLow, r_shadowLodBias, r_noShadowPyramids,
    r_cullShadowPyramidFaces, r_noLightFrustums, r_debugShadowMaps, r_shadowMapLinearFilter, r_parallelShadowSplits,
    r_evsmPostProcess;
extern FloatSetting r_shadowBlur, r_shadowLodScale, r_lightBleedReduction, r_overDarkeningFactor, r_shadowMapDepthScale,
    r_parallelShadowSplitWeight;
extern Latched<RangeCvar> r_shadows;

// Post-processing.
extern IntSetting r_bloom, r_bloomPasses, r_FXAA, r_ssao;
extern FloatSetting r_bloomBlur, r_gamma;
extern Latched<BoolCvar> r_colorGrading, r_highPrecisionRendering;

// Geometry, curves and buffers.
extern FloatSetting r_subdivisions, r_lodScale;
extern IntSetting r_stitchCurves, r_nocurves, r_vboFaces, r_vboCurves, r_vboTriangles, r_vboModels, r_vboVertexSkinning,
    r_mergeLeafSurfaces, r_maxPolys, r_maxPolyVerts, r_lodBias, r_facePlaneCull;

// View, world and fog.
extern FloatSetting r_znear, r_zfar;
extern IntSetting r_max_portal_levels, r_noportals, r_lockpvs, r_novis, r_nocull, r_drawworld, r_drawentities,
    r_drawpolies, r_noMarksOnTrisurfs, r_vurnFog, r_noFog;
extern Latched<BoolCvar> r_drawSky;

// Back end, diagnostics and debugging.
extern IntSetting r_showSmp, r_skipBackEnd, r_finish, r_measureOverdraw, r_norefresh, r_nobind, r_singleShader,
    r_printShaders, r_speeds, r_logFile, r_checkGLErrors, r_debugSurface;
extern TextSetting r_drawBuffer;
extern FloatSetting r_offsetFactor, r_offsetUnits, r_ignore, r_debugSort;
extern Latched<BoolCvar> r_materialSystem;
extern BoolCvar r_gpuFrustumCulling, r_gpuOcclusionCulling;
extern RangeCvar r_lazyShaders;

// Debug views.
extern IntSetting r_showTris, r_showLightGrid, r_showSky, r_showLightTiles, r_showShadowLod, r_showBatches,
    r_showShadowMaps, r_showLightMaps, r_showSkeleton, r_showDeluxeMaps, r_showEntityTransforms, r_showNormalMaps,
    r_showLightTransforms, r_showMaterialMaps, r_showLightInteractions, r_showBspNodes, r_showLightScissors,
    r_showParallelShadowSplits, r_showLightBatches;
extern Latched<BoolCvar> r_showVertexColors, r_showReflectionMaps, r_materialDebug;
extern RangeCvar r_showCubeProbes;
extern IntCvar r_showCubeProbeFace;
extern Latched<RangeCvar> r_showGlobalMaterials;

/// The values of r_lightMode.
enum class lightMode_t { FULLBRIGHT, VERTEX, GRID, MAP };

/// The values of r_realtimeLightingRenderer.
enum realtimeLightingRenderer_t { REALTIME_LIGHTING_LEGACY, REALTIME_LIGHTING_TILED };

/// The sides of the shadow maps of each level of detail, from ultra to low.
using shadowMapSizes_t = std::array<int, 5>;

/// What the renderer start derives from the settings.
struct trSettings_t {
    lightMode_t lightMode = lightMode_t::MAP; ///< r_lightMode, after the cheat rule and the debug views.
    shadowMapSizes_t shadowMapResolutions = {2048, 1024, 512, 256, 128};
    shadowMapSizes_t sunShadowMapResolutions = {2048, 2048, 1024, 1024, 1024};
};

extern trSettings_t trSettings;

/// Registers and latches the settings, corrects their ranges, and derives trSettings and glConfig2.reflectionMapping.
void R_RegisterSettings();

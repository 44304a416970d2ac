/*
 * Defines the renderer's settings as static objects whose constructors add them to the lists in
 * setting_types.cpp before they are used. IntSetting, FloatSetting and TextSetting are C-style:
 * they hold their default text until LegacySetting::RegisterAll ties them to a cvar, and their
 * bounds are checked then. The typed cvars take a description and a default of their own type, and
 * those wrapped in Latched get pending changes from R_LatchSettings instead. A setting with
 * neither kind of latch can change while the renderer runs, so its readers must not assume that it
 * is constant.
 */
#include "engine/renderer/gl/settings.h"

namespace {

using enum Cvar::cvarFlags;
using Bounds = LegacySetting::Bounds;

// For C-style settings only. A typed cvar waits for a start by being wrapped in Latched, not by
// this flag.
constexpr int LATCH = LEGACY_LATCH;

} // namespace

// Window, GL context and render thread.
IntSetting r_glMajorVersion("r_glMajorVersion", "", LATCH);
IntSetting r_glMinorVersion("r_glMinorVersion", "", LATCH);
TextSetting r_glProfile("r_glProfile", "", LATCH);
IntSetting r_glAllowSoftware("r_glAllowSoftware", "0", LATCH);
IntSetting r_glExtendedValidation("r_glExtendedValidation", "0", LATCH);
IntSetting r_colorbits("r_colorbits", "0", LATCH);
// Without Bounds, RegisterAll leaves the number alone, so negative values such as the default
// reach the readers.
IntSetting r_mode("r_mode", "-2", ARCHIVE | LATCH);
IntSetting r_customwidth("r_customwidth", "1600", ARCHIVE | LATCH);
IntSetting r_customheight("r_customheight", "1024", ARCHIVE | LATCH);
// This is a request, not the state: it can be 1 while no thread runs, because SDL_CreateThread
// failed. GLimp_RenderThreadRunning gives the state.
IntSetting r_smp("r_smp", "0", LATCH);
// With no second template argument the latch point is RENDERER_START, as for the other Latched
// settings here, so a change of map is enough to apply a new value.
Latched<BoolCvar> r_glDebugProfile("r_glDebugProfile", "Enable GL debug message callback", NONE, false);
// The last three arguments are the default, the minimum and the maximum. It is not latched, unlike
// r_glDebugProfile, so the mode can change while the callback is in place.
RangeCvar r_glDebugMode("r_glDebugMode",
                        "GL debug message callback mode: 0: none, 1: error, 2: deprecated, 3: undefined, 4: "
                        "portability, 5: performance,6: other, 7: all",
                        NONE, 0, 0, 7);
// This and the next two are not latched, so a change to the window or to vsync does not wait for a
// renderer start.
Cvar::Modified<BoolCvar> r_fullscreen("r_fullscreen", "use full-screen window", ARCHIVE, true);
Cvar::Modified<BoolCvar> r_noBorder("r_noBorder", "draw window without border", ARCHIVE, false);
// By the description, 2 means every second frame and a negative number selects the adaptive form;
// 0, the default, leaves vsync off.
Cvar::Modified<RangeCvar> r_swapInterval("r_swapInterval", "enable vsync on every Nth frame, negative for apdative",
                                         ARCHIVE, 0, -5, 5);

// Images and texture filtering.
IntSetting r_picMip("r_picMip", "0", ARCHIVE | LATCH);
IntSetting r_imageMaxDimension("r_imageMaxDimension", "0", ARCHIVE | LATCH);
IntSetting r_ignoreMaterialMinDimension("r_ignoreMaterialMinDimension", "0", ARCHIVE | LATCH);
IntSetting r_ignoreMaterialMaxDimension("r_ignoreMaterialMaxDimension", "0", ARCHIVE | LATCH);
IntSetting r_replaceMaterialMinDimensionIfPresentWithMaxDimension(
    "r_replaceMaterialMinDimensionIfPresentWithMaxDimension", "0", ARCHIVE | LATCH);
// Holds the name of a GL filter as plain text. Nothing here checks the name, and without a latch
// it can change between frames; TakeModified tells a reader when it has.
TextSetting r_textureMode("r_textureMode", "GL_LINEAR_MIPMAP_LINEAR", ARCHIVE);
IntSetting r_exportTextures("r_exportTextures", "0");
IntSetting r_showImages("r_showImages", "0", TEMPORARY);
Latched<BoolCvar> r_preferBindlessTextures("r_preferBindlessTextures",
                                           "use bindless textures even when material system is off", NONE, false);
// Both modes shrink, but they stop on different sides of the screen size: 1 stays at or above it
// and 2 at or below it.
Latched<RangeCvar> r_imageFitScreen(
    "r_imageFitScreen",
    "downscale “fitscreen” images to fit the screen size: 0: disable, 1: downscale as much as possible without being "
    "smaller than screen size (default), 2: downscale to never be larger then screen size",
    NONE, 1, 0, 2);

// Lighting.
IntSetting r_realtimeLightingCastShadows("r_realtimeLightingCastShadows", "1");
IntSetting r_precomputedLighting("r_precomputedLighting", "1", CHEAT | LATCH);
IntSetting r_lightStyles("r_lightStyles", "1", ARCHIVE | LATCH);
// An r_forceAmbient of 0.5 is reset to 0.3 with a warning when the renderer starts.
FloatSetting r_forceAmbient("r_forceAmbient", "0.125", LATCH, Bounds{0, 0.3f});
FloatSetting r_ambientScale("r_ambientScale", "1.0", CHEAT | LATCH);
FloatSetting r_lightScale("r_lightScale", "2", CHEAT);
// RegisterAll checks the bounds only at a start and this has no latch, so between starts a reader
// can meet a number outside 0 to 2.
IntSetting r_lightScissors("r_lightScissors", "1", ARCHIVE, Bounds{0, 2});
IntSetting r_noLightVisCull("r_noLightVisCull", "0", CHEAT);
IntSetting r_noInteractionSort("r_noInteractionSort", "0", CHEAT);
IntSetting r_halfLambertLighting("r_halfLambertLighting", "1", ARCHIVE | LATCH);
IntSetting r_rimLighting("r_rimLighting", "0", ARCHIVE | LATCH);
FloatSetting r_rimExponent("r_rimExponent", "3", CHEAT | LATCH, Bounds{0.5f, 8});
Latched<RangeCvar> r_realtimeLightingRenderer("r_realtimeLightingRenderer",
                                              "renderer for real time lights: 0: legacy, 1: tiled", NONE, 1, 0, 1);
Latched<BoolCvar> r_realtimeLighting("r_realtimeLighting", "enable realtime light rendering", NONE, true);
// The default of 2 multiplies light colors by 2^2 = 4, 0 leaves them as they are, and -1 would
// halve them. It is a plain IntCvar, so no range limits the exponent.
Latched<IntCvar> r_overbrightDefaultExponent("r_overbrightDefaultExponent",
                                             "default map light color shift (multiply by 2^x)", NONE, 2);
Latched<BoolCvar> r_overbrightDefaultClamp("r_overbrightDefaultClamp",
                                           "clamp lightmap colors to 1 (in absence of map worldspawn value)", NONE,
                                           false);
// Settles who wins: when off, the map's worldspawn values come first and the two settings above
// fill in for missing ones; when on, those two apply to every map.
Latched<BoolCvar> r_overbrightIgnoreMapSettings(
    "r_overbrightIgnoreMapSettings",
    "force usage of r_overbrightDefaultClamp / r_overbrightDefaultExponent, ignoring worldspawn", NONE, false);
// A CHEAT flag covers a whole cvar, whereas the description restricts only modes 0 and 2, so the
// flags here do not express that limit.
Latched<RangeCvar> r_lightMode(
    "r_lightMode", "lighting mode: 0: fullbright (cheat), 1: vertex light, 2: grid light (cheat), 3: light map", NONE,
    3, 0, 3);

// Surface mapping features.
IntSetting r_physicalMapping("r_physicalMapping", "1", ARCHIVE | LATCH);
// Neither end of this pair has bounds or knows of the other, so whoever changes one has to keep
// the minimum below the maximum.
FloatSetting r_specularExponentMin("r_specularExponentMin", "0.001", CHEAT);
FloatSetting r_specularExponentMax("r_specularExponentMax", "16", CHEAT);
FloatSetting r_specularScale("r_specularScale", "1.0", CHEAT | LATCH);
IntSetting r_specularMapping("r_specularMapping", "1", ARCHIVE | LATCH);
IntSetting r_deluxeMapping("r_deluxeMapping", "1", ARCHIVE | LATCH);
// Not latched, so the strength can be tuned live, while r_normalMapping, the switch, waits for a
// start.
FloatSetting r_normalScale("r_normalScale", "1.0", ARCHIVE);
IntSetting r_normalMapping("r_normalMapping", "1", ARCHIVE | LATCH);
IntSetting r_highQualityNormalMapping("r_highQualityNormalMapping", "0", LATCH);
IntSetting r_liquidMapping("r_liquidMapping", "0", ARCHIVE | LATCH);
FloatSetting r_reliefDepthScale("r_reliefDepthScale", "0.02", CHEAT);
IntSetting r_reliefMapping("r_reliefMapping", "0", ARCHIVE | LATCH);
IntSetting r_glowMapping("r_glowMapping", "1", LATCH);
IntSetting r_heatHaze("r_heatHaze", "1", ARCHIVE | LATCH);
Latched<BoolCvar> r_reflectionMapping("r_reflectionMapping", "Use static reflections", NONE, false);
Latched<RangeCvar> r_autoBuildCubeMaps("r_autoBuildCubeMaps",
                                       "Automatically build cube maps when a map is loaded: 0: off, 1: build and store "
                                       "on disk if not found, 2: always build",
                                       NONE, 0, 0, 2);
// Memory grows with the square of the edge: at 32, six faces take 6 * 32 * 32 = 6144 texels before
// mipmaps, and at 64 four times as many.
Latched<RangeCvar> r_cubeProbeSize("r_cubeProbeSize", "Size of the static reflections cubemaps", NONE, 32, 1, 32768);
// The minimum of 64 also keeps zero and negative spacing out.
Latched<RangeCvar> r_cubeProbeSpacing("r_cubeProbeSpacing", "Spacing between the static reflections cubemaps", NONE,
                                      256, 64, 1024);

// Shadows.
IntSetting r_softShadows("r_softShadows", "0", LATCH, Bounds{0, 6});
IntSetting r_softShadowsPP("r_softShadowsPP", "0", LATCH);
FloatSetting r_shadowBlur("r_shadowBlur", "2", LATCH);
// The defaults halve from one level to the next, 1024 down to 64. Each size is checked alone, so
// the levels may end up in any order, and a size that is no power of two, such as 100, is
// accepted.
IntSetting r_shadowMapSizeUltra("r_shadowMapSizeUltra", "1024", LATCH, Bounds{32, 2048});
IntSetting r_shadowMapSizeVeryHigh("r_shadowMapSizeVeryHigh", "512", LATCH, Bounds{32, 2048});
IntSetting r_shadowMapSizeHigh("r_shadowMapSizeHigh", "256", LATCH, Bounds{32, 2048});
IntSetting r_shadowMapSizeMedium("r_shadowMapSizeMedium", "128", LATCH, Bounds{32, 2048});
IntSetting r_shadowMapSizeLow("r_shadowMapSizeLow", "64", LATCH, Bounds{32, 2048});
IntSetting r_shadowMapSizeSunUltra("r_shadowMapSizeSunUltra", "1024", LATCH, Bounds{32, 2048});
// From here the sun sizes have a floor of 512, so 256 is raised to 512 at a start.
IntSetting r_shadowMapSizeSunVeryHigh("r_shadowMapSizeSunVeryHigh", "1024", LATCH, Bounds{512, 2048});
IntSetting r_shadowMapSizeSunHigh("r_shadowMapSizeSunHigh", "1024", LATCH, Bounds{512, 2048});
IntSetting r_shadowMapSizeSunMedium("r_shadowMapSizeSunMedium", "1024", LATCH, Bounds{512, 2048});
IntSetting r_shadowMapSizeSunLow("r_shadowMapSizeSunLow", "1024", LATCH, Bounds{512, 2048});
IntSetting r_shadowLodBias("r_shadowLodBias", "0", CHEAT);
FloatSetting r_shadowLodScale("r_shadowLodScale", "0.8", CHEAT);
IntSetting r_noShadowPyramids("r_noShadowPyramids", "0", CHEAT);
IntSetting r_cullShadowPyramidFaces("r_cullShadowPyramidFaces", "0", CHEAT);
IntSetting r_noLightFrustums("r_noLightFrustums", "1", CHEAT);
IntSetting r_debugShadowMaps("r_debugShadowMaps", "0", CHEAT | LATCH);
IntSetting r_shadowMapLinearFilter("r_shadowMapLinearFilter", "1", CHEAT | LATCH);
FloatSetting r_lightBleedReduction("r_lightBleedReduction", "0", CHEAT | LATCH);
FloatSetting r_overDarkeningFactor("r_overDarkeningFactor", "30.0", CHEAT | LATCH);
FloatSetting r_shadowMapDepthScale("r_shadowMapDepthScale", "1.41", CHEAT | LATCH);
FloatSetting r_parallelShadowSplitWeight("r_parallelShadowSplitWeight", "0.9", CHEAT);
// Caps the number of splits: 5 becomes 4 at a start, and 0 is allowed, so readers must cope with
// having none.
IntSetting r_parallelShadowSplits("r_parallelShadowSplits", "2", CHEAT | LATCH, Bounds{0, 4});
IntSetting r_evsmPostProcess("r_evsmPostProcess", "0", LATCH);
// The console name differs from the C++ name: a lookup or a config line must use cg_shadows.
Latched<RangeCvar> r_shadows("cg_shadows", "shadowing mode", GAME, 1, 0, 6);

// Post-processing.
IntSetting r_bloom("r_bloom", "0", ARCHIVE | LATCH);
FloatSetting r_bloomBlur("r_bloomBlur", "1.0", CHEAT);
IntSetting r_bloomPasses("r_bloomPasses", "2", CHEAT);
IntSetting r_FXAA("r_FXAA", "0", ARCHIVE | LATCH);
IntSetting r_ssao("r_ssao", "0", ARCHIVE | LATCH);
FloatSetting r_gamma("r_gamma", "1.0", ARCHIVE);
Latched<BoolCvar> r_colorGrading("r_colorGrading", "Use color grading", NONE, true);
Latched<BoolCvar> r_highPrecisionRendering("r_highPrecisionRendering",
                                           "use high precision frame buffers for rendering and blending", NONE, true);

// Geometry, curves and buffers.
FloatSetting r_subdivisions("r_subdivisions", "4", LATCH);
IntSetting r_stitchCurves("r_stitchCurves", "1", CHEAT | LATCH);
IntSetting r_nocurves("r_nocurves", "0", CHEAT);
// The switches for faces, curves and triangles take effect without a start. Those for models and
// skinning below are latched, so their value stays fixed from one start to the next.
IntSetting r_vboFaces("r_vboFaces", "1", CHEAT);
IntSetting r_vboCurves("r_vboCurves", "1", CHEAT);
IntSetting r_vboTriangles("r_vboTriangles", "1", CHEAT);
IntSetting r_vboModels("r_vboModels", "1", LATCH);
IntSetting r_vboVertexSkinning("r_vboVertexSkinning", "1", LATCH);
IntSetting r_mergeLeafSurfaces("r_mergeLeafSurfaces", "1", LATCH);
// The cvar names of this and the next setting are all lower case, unlike the C++ names.
IntSetting r_maxPolys("r_maxpolys", "10000", LATCH, Bounds{600, 30000});
// Checked separately from r_maxPolys, so the two should be raised together. The defaults leave
// 100000 / 10000 = 10 vertices per polygon on average, the minimums 3000 / 600 = 5.
IntSetting r_maxPolyVerts("r_maxpolyverts", "100000", LATCH, Bounds{3000, 200000});
IntSetting r_lodBias("r_lodBias", "0");
FloatSetting r_lodScale("r_lodScale", "5", CHEAT);
IntSetting r_facePlaneCull("r_facePlaneCull", "1");

// View, world and fog.
FloatSetting r_znear("r_znear", "3", CHEAT);
FloatSetting r_zfar("r_zfar", "0", CHEAT);
IntSetting r_max_portal_levels("r_max_portal_levels", "5");
IntSetting r_noportals("r_noportals", "0", CHEAT);
IntSetting r_lockpvs("r_lockpvs", "0", CHEAT);
IntSetting r_novis("r_novis", "0", CHEAT);
IntSetting r_nocull("r_nocull", "0", CHEAT);
IntSetting r_drawworld("r_drawworld", "1", CHEAT);
IntSetting r_drawentities("r_drawentities", "1", CHEAT);
IntSetting r_drawpolies("r_drawpolies", "1", CHEAT);
IntSetting r_noMarksOnTrisurfs("r_noMarksOnTrisurfs", "1", CHEAT);
IntSetting r_vurnFog("r_vurnFog", "1", CHEAT);
IntSetting r_noFog("r_noFog", "0", CHEAT);
Latched<BoolCvar> r_drawSky("r_drawSky", "Draw the sky (clear the sky if disabled)", NONE, true);

// Back end, diagnostics and debugging.
IntSetting r_showSmp("r_showSmp", "0", CHEAT);
IntSetting r_skipBackEnd("r_skipBackEnd", "0", CHEAT);
IntSetting r_finish("r_finish", "0", CHEAT);
// Text without a check, like r_textureMode: the default is the GL name of the back buffer.
TextSetting r_drawBuffer("r_drawBuffer", "GL_BACK", CHEAT);
// Read as glPolygonOffset arguments, this scales with the slope of the polygon and r_offsetUnits
// adds a constant, so a surface facing the viewer is moved by the units alone.
FloatSetting r_offsetFactor("r_offsetFactor", "-1", CHEAT);
FloatSetting r_offsetUnits("r_offsetUnits", "-2", CHEAT);
IntSetting r_measureOverdraw("r_measureOverdraw", "0", CHEAT);
IntSetting r_norefresh("r_norefresh", "0", CHEAT);
FloatSetting r_ignore("r_ignore", "1", CHEAT);
IntSetting r_nobind("r_nobind", "0", CHEAT);
IntSetting r_singleShader("r_singleShader", "0", CHEAT | LATCH);
IntSetting r_printShaders("r_printShaders", "0");
IntSetting r_speeds("r_speeds", "0");
IntSetting r_logFile("r_logFile", "0", CHEAT);
// The default is neither 0 nor 1, so a bare test for non-zero would count it as on; compare with
// the exact value.
IntSetting r_checkGLErrors("r_checkGLErrors", "-1");
FloatSetting r_debugSort("r_debugSort", "0", CHEAT);
IntSetting r_debugSurface("r_debugSurface", "0", CHEAT);
Latched<BoolCvar> r_materialSystem("r_materialSystem", "Use Material System", NONE, false);
// This and occlusion culling can be toggled while running, but they matter only with
// r_materialSystem, which is latched.
BoolCvar r_gpuFrustumCulling("r_gpuFrustumCulling", "Use frustum culling on the GPU for the Material System", NONE,
                             true);
BoolCvar r_gpuOcclusionCulling("r_gpuOcclusionCulling", "Use occlusion culling on the GPU for the Material System",
                               NONE, false);
// With 2, a shader may be built in the middle of a command list. On the render thread, Execute
// turns an exception from such a build into Sys::Error.
RangeCvar r_lazyShaders("r_lazyShaders", "build GLSL shaders (0) on startup, (1) on map load or (2) when used", NONE, 1,
                        0, 2);

// Debug views.
IntSetting r_showTris("r_showTris", "0", CHEAT);
IntSetting r_showLightGrid("r_showLightGrid", "0", CHEAT);
IntSetting r_showSky("r_showSky", "0", CHEAT);
// Among these debug views, those with LATCH appear only after the next renderer start, and the
// others as soon as they are set.
IntSetting r_showLightTiles("r_showLightTiles", "0", CHEAT | LATCH);
IntSetting r_showShadowLod("r_showShadowLod", "0", CHEAT);
IntSetting r_showBatches("r_showBatches", "0", CHEAT);
IntSetting r_showShadowMaps("r_showShadowMaps", "0", CHEAT);
IntSetting r_showLightMaps("r_showLightMaps", "0", CHEAT | LATCH);
IntSetting r_showSkeleton("r_showSkeleton", "0", CHEAT);
IntSetting r_showDeluxeMaps("r_showDeluxeMaps", "0", CHEAT | LATCH);
IntSetting r_showEntityTransforms("r_showEntityTransforms", "0", CHEAT);
IntSetting r_showNormalMaps("r_showNormalMaps", "0", CHEAT | LATCH);
IntSetting r_showLightTransforms("r_showLightTransforms", "0", CHEAT);
IntSetting r_showMaterialMaps("r_showMaterialMaps", "0", CHEAT | LATCH);
IntSetting r_showLightInteractions("r_showLightInteractions", "0", CHEAT);
IntSetting r_showBspNodes("r_showBspNodes", "0", CHEAT);
IntSetting r_showLightScissors("r_showLightScissors", "0", CHEAT);
IntSetting r_showParallelShadowSplits("r_showParallelShadowSplits", "0", CHEAT | LATCH);
IntSetting r_showLightBatches("r_showLightBatches", "0", CHEAT);
Latched<BoolCvar> r_showVertexColors("r_showVertexColors", "show vertex colors used for vertex lighting", CHEAT, false);
Latched<BoolCvar> r_showReflectionMaps("r_showReflectionMaps", "Show only the static reflections on surfaces", NONE,
                                       false);
RangeCvar r_showCubeProbes("r_showCubeProbes",
                           "Show static reflections cubemap placement: 0: off, 1: grid, 2: unique only", NONE, 0, 0, 2);
// A cube map has six faces, 0 to 5. IntCvar sets no range, so a number beyond 5 reaches the
// readers as it is.
IntCvar r_showCubeProbeFace("r_showCubeProbeFace",
                            "Render from the perspective of a selected static reflection cubemap face, -1 to disable",
                            NONE, -1);
// The modes 1 to 3 select stages of the material system, so they show nothing of use while
// r_materialSystem is off.
Latched<RangeCvar> r_showGlobalMaterials(
    "r_showGlobalMaterials", "Show material system materials: 0: off, 1: depth, 2: opaque, 3: opaque + transparent",
    NONE, 0, 0, 3);
// Latched, so whether the debug buffer is wanted cannot change between two renderer starts.
Latched<BoolCvar> r_materialDebug("r_materialDebug", "Enable material debug SSBO", NONE, false);

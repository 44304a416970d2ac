/*
 * Prints settings and driver features as GLSL text for the top of the sources. They come out as
 * guarded macros, as macros that exist only when the value is not 0, or as typed constants, and
 * GenEngineConstants strings the groups together. The values are frozen into the text, so a later
 * change of a setting or of the window size shows only in newly generated text. Several flags are
 * read from glConfig2 instead of the settings, so EnableAvailableFeatures must have run before.
 */
#include "engine/renderer/glsl/engine_constants.h"

#include <numbers>

#include "common/format.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/shared_limits.h"

namespace {

/// Values of glConfig2.shadowingMode.
enum ShadowMode { ESM16 = 2, ESM32, VSM16, VSM32, EVSM32 };

constexpr int PCSS_SOFT_SHADOWS = 6;
constexpr int BONES_WITHOUT_SKINNING = 4;

std::string Literal(int value) {
    return std::to_string(value);
}

// Nine significant digits bring a float back exactly, and the exponent keeps whole numbers
// floating: 1 gives 1.00000000e+00, not the int 1.
std::string Literal(float value) {
    return Str::Format("%.8e", value);
}

std::string Literal(Vec2 value) {
    return Str::Format("vec2(%.8e, %.8e)", value.x, value.y);
}

// The guard lets a definition that stands earlier in the source win. A second plain #define with
// another value would be an error.
template <typename T>
std::string Define(std::string_view name, T value) {
    return Str::Format("#ifndef %s\n#define %s %s\n#endif\n", name, name, Literal(value));
}

/// Defines the macro only if its value is not 0, so that a source can test for its presence.
template <typename T>
std::string DefineIfSet(std::string_view name, T value) {
    return value != 0 ? Define(name, value) : "";
}

std::string Switch(std::string_view name, bool on) {
    return DefineIfSet(name, int{on});
}

// Has no guard, unlike Define, so the same name must not be declared twice in one source.
template <typename T>
std::string Constant(std::string_view type, std::string_view name, T value) {
    return Str::Format("const %s %s = %s;\n", type, name, Literal(value));
}

std::string ConstantIfSet(std::string_view name, float value) {
    return value != 0 ? Constant("float", name, value) : "";
}

std::string Basics() {
    return Define("r_AmbientScale", r_ambientScale.Get()) + Define("r_SpecularScale", r_specularScale.Get()) +
           Define("r_zNear", r_znear.Get()) + Define("M_PI", std::numbers::pi_v<float>) +
           Define("MAX_SHADOWMAPS", MAX_SHADOWMAPS) + Define("MAX_REF_LIGHTS", MAX_REF_LIGHTS) +
           Define("TILE_SIZE", TILE_SIZE) + Define("r_FBufSize", Vec2(glConfig.windowWidth, glConfig.windowHeight)) +
           Define("r_tileStep", glState.tileStep);
}

// The two ESM modes get the same text and no epsilon. Whatever is neither ESM nor EVSM32 falls to
// the VSM branch.
std::string ShadowTechnique(int mode) {
    if (mode == ESM16 || mode == ESM32)
        return Define("ESM", 1);

    bool r300 = glConfig.hardwareClass == glHardwareClass_t::R300;
    std::string text;
    if (mode == EVSM32) {
        text = Define("EVSM", 1) + Constant("vec2", "r_EVSMExponents", EVSM_EXPONENTS) +
               Switch("r_EVSMPostProcess", r_evsmPostProcess.Get());
    } else {
        text = Define("VSM", 1) + Switch("VSM_CLAMP", r300);
    }
    // Only VSM32 can get the small epsilon; VSM16 and EVSM32 take 0.0001 on all hardware.
    bool precise = mode == VSM32 && glConfig.driverClass == glDriverClass_t::OPENGL3 && !r300;
    return text + Constant("float", "VSM_EPSILON", precise ? 0.000001f : 0.0001f);
}

std::string Shadows() {
    // shadowingMode keeps its number even when the driver cannot carry shadow maps, so the flag
    // decides, not the mode.
    if (!glConfig2.shadowMapping)
        return {};
    std::string text = ShadowTechnique(glConfig2.shadowingMode);
    text += DefineIfSet("r_lightBleedReduction", r_lightBleedReduction.Get());
    text += ConstantIfSet("r_overDarkeningFactor", r_overDarkeningFactor.Get());
    text += ConstantIfSet("r_shadowMapDepthScale", r_shadowMapDepthScale.Get());
    text += DefineIfSet("r_debugShadowMaps", r_debugShadowMaps.Get());

    // A setting of 6 picks PCSS. Other nonzero settings become a sample number one higher: 3 gives
    // 4.00000000e+00.
    if (r_softShadows.Get() == PCSS_SOFT_SHADOWS)
        text += Define("PCSS", 1);
    else if (r_softShadows.Get())
        text += Define("r_PCFSamples", static_cast<float>(r_softShadows.Get() + 1));

    if (r_parallelShadowSplits.Get()) {
        // The count is part of the name and the macro has no value: 3 splits define
        // r_parallelShadowSplits_3.
        std::string name = Str::Format("r_parallelShadowSplits_%d", r_parallelShadowSplits.Get());
        text += Str::Format("#ifndef %s\n#define %s\n#endif\n", name, name);
    }
    return text + Switch("r_showParallelShadowSplits", r_showParallelShadowSplits.Get());
}

std::string Lighting() {
    std::string text = Switch("r_highPrecisionRendering", r_highPrecisionRendering.Get());
    // The renderer's number goes through Define, so it is there even if it is 0; DefineIfSet would
    // drop it.
    if (glConfig2.realtimeLighting)
        text +=
            Define("r_realtimeLighting", 1) + Define("r_realtimeLightingRenderer", r_realtimeLightingRenderer.Get());
    return text + Switch("r_precomputedLighting", r_precomputedLighting.Get());
}

/// Each of these views replaces the picture, so only the first that is on counts.
std::string DebugView() {
    const std::pair<std::string_view, bool> views[] = {
        {"r_showNormalMaps", r_showNormalMaps.Get()},         {"r_showMaterialMaps", r_showMaterialMaps.Get()},
        {"r_showLightMaps", r_showLightMaps.Get()},           {"r_showDeluxeMaps", r_showDeluxeMaps.Get()},
        {"r_showReflectionMaps", r_showReflectionMaps.Get()}, {"r_showVertexColors", r_showVertexColors.Get()},
    };
    for (const auto& [name, on] : views) {
        if (on)
            return Define(name, 1);
    }
    // Reached only when none of the views above is on. It hands over the value of the setting, not
    // just 1.
    return DefineIfSet("r_showGlobalMaterials", r_showGlobalMaterials.Get());
}

std::string Surfaces() {
    bool skinning = glConfig2.vertexSkinningAvailable;
    std::string text = Switch("r_showCubeProbes", r_showCubeProbes.Get());
    text += Switch("r_materialDebug", r_materialDebug.Get());
    text += Switch("r_vertexSkinning", skinning);
    // Declared in both cases: the configured bone limit with skinning, 4 without.
    text += Constant("int", "MAX_GLSL_BONES", skinning ? glConfig2.maxVertexSkinningBones : BONES_WITHOUT_SKINNING);
    text += Switch("r_halfLambertLighting", r_halfLambertLighting.Get());
    if (r_rimLighting.Get())
        text += Define("r_rimLighting", 1) + Constant("float", "r_RimExponent", r_rimExponent.Get());
    text += Switch("r_showLightTiles", r_showLightTiles.Get());
    // This flag, unlike the setting of the same name, already takes the driver's limits and the
    // need for deluxe mapping into account. The same goes for specular and physical mapping below.
    text += Switch("r_normalMapping", glConfig2.normalMapping);
    text += Switch("r_liquidMapping", r_liquidMapping.Get());
    text += Switch("r_specularMapping", glConfig2.specularMapping);
    text += Switch("r_physicalMapping", glConfig2.physicalMapping);
    text += Switch("r_glowMapping", r_glowMapping.Get());
    return text + Switch("r_colorGrading", glConfig2.colorGrading);
}

} // namespace

std::string DefineInt(std::string_view name, int value) {
    return Define(name, value);
}

std::string GenEngineConstants() {
    return Basics() + Shadows() + Lighting() + DebugView() + Surfaces();
}

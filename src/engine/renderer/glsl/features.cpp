/*
 * Decides which renderer features run, by combining settings with what the driver offers and
 * writing the result to glConfig2. Limits that hit several features at once go through tables of
 * flag pointers: the flags are first set from the settings, then ApplyLimit clears them if the
 * limit is too low. The generated shader headers read many of these flags, so this has to run
 * before they are made.
 */
#include "engine/renderer/glsl/features.h"

#include <span>

#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"

namespace {

constexpr int MIN_ALU_INSTRUCTIONS = 128;
constexpr int MIN_TEX_INDIRECTIONS = 16;
constexpr int FIRST_SHADOW_MAP_MODE = 2;

// The pointer leads into glConfig2, so that one loop can both test and clear the flag.
struct Feature {
    bool* flag;
    std::string_view name;
};

constexpr Feature aluFeatures[] = {
    {&glConfig2.deluxeMapping, "Deluxe mapping"},     {&glConfig2.normalMapping, "Normal mapping"},
    {&glConfig2.specularMapping, "Specular mapping"}, {&glConfig2.physicalMapping, "Physical mapping"},
    {&glConfig2.reliefMapping, "Relief mapping"},
};

constexpr Feature indirectFeatures[] = {
    {&glConfig2.shadowMapping, "Shadow mapping"},
    {&glConfig2.bloom, "Bloom"},
    {&glConfig2.motionBlur, "Motion blur"},
};

/// Only compatibility contexts have limits on fragment programs.
bool LimitSuffices(int limit, int needed) {
    // In a compatibility context a limit of 96 fails where 128 are needed; a core context passes
    // with the same 96.
    return glConfig2.glCoreProfile || limit >= needed;
}

bool Check(bool holds, std::string_view warning) {
    if (!holds)
        Log::Warn(warning);
    return holds;
}

/// Warns about every lack, not only the first.
bool CanTileLights(const glconfig2_t& gl) {
    bool can = Check(gl.uniformBufferAvailable,
                     "Tiled dynamic light renderer disabled because GL_ARB_uniform_buffer_object is not available.");
    // The &= calls Check even when can is already false; && would skip the later warnings.
    can &= Check(gl.textureIntegerAvailable,
                 "Tiled dynamic light renderer disabled because GL_EXT_texture_integer is not available.");
    can &=
        Check(gl.max3DTextureSize != 0, "Tiled dynamic light renderer disabled because of missing 3D texture support.");
    can &= Check(LimitSuffices(gl.maxAluInstructions, MIN_ALU_INSTRUCTIONS),
                 Str::Format("Tiled dynamic light rendered disabled because GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB is "
                             "too small: %d",
                             gl.maxAluInstructions));
    return can;
}

void ApplyLimit(std::span<const Feature> features, std::string_view limitName, int limit, int needed) {
    if (LimitSuffices(limit, needed))
        return;
    for (const Feature& feature : features) {
        // A feature that was off already gets no warning.
        if (*feature.flag)
            Log::Warn("%s disabled because %s is too small: %d", feature.name, limitName, limit);
        *feature.flag = false;
    }
}

void EnableSurfaceMapping(glconfig2_t& gl) {
    gl.deluxeMapping = r_deluxeMapping.Get();
    gl.normalMapping = r_normalMapping.Get();
    gl.specularMapping = r_specularMapping.Get();
    gl.physicalMapping = r_physicalMapping.Get();
    gl.reliefMapping = r_reliefMapping.Get();
    ApplyLimit(aluFeatures, "GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB", gl.maxAluInstructions, MIN_ALU_INSTRUCTIONS);

    // These need the direction of the light.
    gl.normalMapping &= gl.deluxeMapping;
    // Without deluxe mapping these go off silently. Relief mapping does not depend on it and stays
    // as it was.
    gl.specularMapping &= gl.deluxeMapping;
    gl.physicalMapping &= gl.deluxeMapping;
}

} // namespace

void EnableAvailableFeatures() {
    glconfig2_t& gl = glConfig2;

    // The check for tiles, with its warnings, runs only if lighting is on and the tiled renderer
    // is chosen.
    gl.realtimeLighting =
        r_realtimeLighting.Get() && (r_realtimeLightingRenderer.Get() != REALTIME_LIGHTING_TILED || CanTileLights(gl));
    gl.colorGrading = r_colorGrading.Get() &&
                      Check(gl.max3DTextureSize != 0, "Color grading disabled because of missing 3D texture support.");
    // Stays as set even if shadow mapping goes off below. Modes under 2 use no shadow maps, so
    // they skip the texture check and its warning.
    gl.shadowingMode = r_shadows.Get();
    gl.shadowMapping =
        gl.shadowingMode >= FIRST_SHADOW_MAP_MODE &&
        Check(gl.textureFloatAvailable, "Shadow mapping disabled because ARB_texture_float is not available");
    EnableSurfaceMapping(gl);

    gl.bloom = r_bloom.Get();
    // No setting is asked here; in this function only the indirection limit below can clear it.
    gl.motionBlur = true;
    gl.cubeProbesBuilt = false;
    // Has to follow the assignments of all three flags, which would otherwise turn the features on
    // again.
    ApplyLimit(indirectFeatures, "GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB", gl.maxTexIndirections,
               MIN_TEX_INDIRECTIONS);

    // Decided before bindless textures, which the material system turns on whatever the preference
    // says.
    gl.materialSystemInUse = r_materialSystem.Get() && gl.materialSystemAvailable;
    gl.bindlessTexturesInUse =
        gl.materialSystemInUse || (r_preferBindlessTextures.Get() && gl.bindlessTexturesAvailable);
}

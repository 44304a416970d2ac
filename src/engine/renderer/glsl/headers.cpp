/*
 * Generates the GLSL text that goes in front of the shader sources, so that the same source can be
 * compiled under old and new language versions. The version declarations come from tables of
 * extensions, the stage headers hide the change from attribute and varying to in and out behind
 * macros, and GLHeaders::For joins the parts for a stage. The state of glConfig2 is read at the
 * time of the call, so driver features and settings must be settled first. Line counts matter too,
 * because Permutations numbers the source after the headers.
 */
#include "engine/renderer/glsl/headers.h"

#include <span>

#include "common/format.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/glsl/engine_constants.h"
#include "engine/renderer/glsl/shared_limits.h"

namespace {

constexpr int LAST_VERSION_WITH_VARYINGS = 120;
constexpr int FIRST_VERSION_WITH_PROFILES = 150;
// Marks an extension that is not part of the language in any version. Being -1, it would pass as
// older than the current version, so it needs a test of its own.
constexpr int NEVER_CORE = -1;

// The flag is held by pointer because it gets its value at run time, while the tables are
// constants. It is read when the headers are made.
struct addedExtension_t {
    const bool* available;
    int minGlslVersion; ///< From which it is part of the language.
    std::string_view name;
};

// A minimum of 0 is met by all versions, so such an extension gets its HAVE_ macro but no
// #extension line.
constexpr addedExtension_t fragmentVertexAddedExtensions[] = {
    {&glConfig2.gpuShader4Available, 130, "EXT_gpu_shader4"},
    {&glConfig2.gpuShader5Available, 400, "ARB_gpu_shader5"},
    {&glConfig2.textureGatherAvailable, 400, "ARB_texture_gather"},
    {&glConfig2.textureIntegerAvailable, 0, "EXT_texture_integer"},
    {&glConfig2.textureRGAvailable, 0, "ARB_texture_rg"},
    {&glConfig2.uniformBufferAvailable, 140, "ARB_uniform_buffer_object"},
    {&glConfig2.bindlessTexturesInUse, NEVER_CORE, "ARB_bindless_texture"},
    {&glConfig2.shaderDrawParametersAvailable, NEVER_CORE, "ARB_shader_draw_parameters"},
    {&glConfig2.ssboAvailable, 430, "ARB_shader_storage_buffer_object"},
};

constexpr addedExtension_t computeAddedExtensions[] = {
    {&glConfig2.computeShaderAvailable, 430, "ARB_compute_shader"},
    {&glConfig2.gpuShader4Available, 130, "EXT_gpu_shader4"},
    {&glConfig2.gpuShader5Available, 400, "ARB_gpu_shader5"},
    {&glConfig2.uniformBufferAvailable, 140, "ARB_uniform_buffer_object"},
    {&glConfig2.ssboAvailable, 430, "ARB_shader_storage_buffer_object"},
    {&glConfig2.glsl420PackAvailable, 420, "ARB_shading_language_420pack"},
    {&glConfig2.explicitUniformLocationAvailable, 430, "ARB_explicit_uniform_location"},
    {&glConfig2.imageLoadStoreAvailable, 420, "ARB_shader_image_load_store"},
    {&glConfig2.atomicCountersAvailable, 420, "ARB_shader_atomic_counters"},
    {&glConfig2.atomicCounterOpsAvailable, NEVER_CORE, "ARB_shader_atomic_counter_ops"},
    {&glConfig2.bindlessTexturesInUse, NEVER_CORE, "ARB_bindless_texture"},
    {&glConfig2.subgroupBasic, NEVER_CORE, "KHR_shader_subgroup_basic"},
    {&glConfig2.subgroupVote, NEVER_CORE, "KHR_shader_subgroup_vote"},
    {&glConfig2.subgroupArithmetic, NEVER_CORE, "KHR_shader_subgroup_arithmetic"},
    {&glConfig2.subgroupBallot, NEVER_CORE, "KHR_shader_subgroup_ballot"},
    {&glConfig2.subgroupShuffle, NEVER_CORE, "KHR_shader_subgroup_shuffle"},
    {&glConfig2.subgroupShuffleRelative, NEVER_CORE, "KHR_shader_subgroup_shuffle_relative"},
    {&glConfig2.subgroupQuad, NEVER_CORE, "KHR_shader_subgroup_quad"},
};

// From GLSL 1.30 on, the overloads of texture take over from the functions named after a sampler
// type, so the old names are mapped onto them.
constexpr std::string_view TEXTURE_ALIASES =
    "#define textureCube texture\n"
    "#define texture2D texture\n"
    "#define texture2DProj textureProj\n"
    "#define texture3D texture\n";

bool HasInAndOut() {
    return glConfig2.glslVersion > LAST_VERSION_WITH_VARYINGS;
}

/// They reach the fragment stage as flat integers, which GLSL 1.20 does not have.
bool HasDrawParameters() {
    return glConfig2.shaderDrawParametersAvailable && HasInAndOut();
}

std::string GenVersionDeclaration(std::span<const addedExtension_t> extensions) {
    int version = glConfig2.glslVersion;
    std::string_view profile = glConfig2.glCoreProfile ? "core" : "compatibility";
    // Versions below 150 know no profile word: 120 gives "#version 120 ", and 330 in a core
    // context gives "#version 330 core".
    std::string text = Str::Format("#version %d %s\n", version, version < FIRST_VERSION_WITH_PROFILES ? "" : profile);
    for (const addedExtension_t& extension : extensions) {
        if (!*extension.available)
            continue;
        // With version 330, ARB_gpu_shader5 (400) needs the require line, while
        // ARB_uniform_buffer_object (140) is built in and gets none.
        if (extension.minGlslVersion == NEVER_CORE || extension.minGlslVersion > version)
            text += Str::Format("#extension GL_%s : require\n", extension.name);
        // Written in both cases, so a source tests one name whether the feature is built in or
        // comes from the extension.
        text += Str::Format("#define HAVE_%s 1\n", extension.name);
    }
    return text;
}

std::string GenCompatHeader() {
    if (HasInAndOut())
        return {};
    // The clamp gives 0 for x below edge0 and 1 above edge1. With edges 0 and 1, x = 0.5 gives
    // 0.25 * 2 = 0.5.
    return "float smoothstep(float edge0, float edge1, float x) { float t = clamp((x - edge0) / (edge1 - edge0), 0.0, "
           "1.0); return t * t * (3.0 - 2.0 * t); }\n";
}

std::string GenVertexHeader() {
    std::string text;
    if (HasInAndOut()) {
        // The mode is kept here and dropped in the older form: OUT(smooth) becomes "smooth out"
        // here and "varying" below.
        text =
            "#define IN in\n"
            "#define OUT(mode) mode out\n";
        text += TEXTURE_ALIASES;
    } else {
        text =
            "#define IN attribute\n"
            "#define OUT(mode) varying\n";
    }
    if (HasDrawParameters()) {
        // The built-ins exist only in the vertex stage, so two flat outputs are declared to carry
        // them on. The fragment header declares inputs of the same names, and linking matches them
        // by name.
        text +=
            "OUT(flat) int in_drawID;\n"
            "OUT(flat) int in_baseInstance;\n"
            "#define drawID gl_DrawIDARB\n"
            "#define baseInstance gl_BaseInstanceARB\n\n";
    }
    return text;
}

std::string GenFragmentHeader() {
    std::string text;
    if (HasInAndOut()) {
        text =
            "#define IN(mode) mode in\n"
            "#define DECLARE_OUTPUT(type) out type outputColor;\n";
        text += TEXTURE_ALIASES;
    } else if (glConfig2.gpuShader4Available) {
        // The extension allows a declared output in GLSL 1.20 as well: DECLARE_OUTPUT(vec4)
        // becomes "varying out vec4 outputColor;".
        text =
            "#define IN(mode) varying\n"
            "#define DECLARE_OUTPUT(type) varying out type outputColor;\n";
    } else {
        // Without declared outputs the declaration vanishes and outputColor is the built-in
        // gl_FragColor, so a source writes to the same name in all three forms.
        text =
            "#define IN(mode) varying\n"
            "#define outputColor gl_FragColor\n"
            "#define DECLARE_OUTPUT(type) /* empty*/\n";
    }
    // Makes bindless the default for sampler uniforms, so that the single declarations need no
    // qualifier.
    if (glConfig2.bindlessTexturesInUse)
        text += "layout(bindless_sampler) uniform;\n";
    if (HasDrawParameters()) {
        text +=
            "IN(flat) int in_drawID;\n"
            "IN(flat) int in_baseInstance;\n"
            "#define drawID in_drawID\n"
            "#define baseInstance in_baseInstance\n\n";
    }
    return text;
}

std::string GenComputeHeader() {
    // The numbers are those that the C++ code is compiled with, so both sides agree on them.
    std::string text = DefineInt("MAX_VIEWS", MAX_VIEWS) + DefineInt("MAX_FRAMES", MAX_FRAMES) +
                       DefineInt("MAX_VIEWFRAMES", MAX_VIEWFRAMES) +
                       DefineInt("MAX_SURFACE_COMMAND_BATCHES", MAX_SURFACE_COMMAND_BATCHES) +
                       DefineInt("MAX_COMMAND_COUNTERS", MAX_COMMAND_COUNTERS);
    if (glConfig2.bindlessTexturesInUse)
        text += "layout(bindless_image) uniform;\n";
    return text;
}

} // namespace

// The version declaration must lead: GLSL wants #version before everything else, and #extension
// lines before ordinary code, which compat may already hold.
std::string GLHeaders::For(ShaderStage stage) const {
    if (stage == ShaderStage::COMPUTE)
        return computeVersionDeclaration + compat + compute + engineConstants + world;
    return versionDeclaration + compat + engineConstants + (stage == ShaderStage::VERTEX ? vertex : fragment);
}

// The initializers must keep the order in which GLHeaders declares its fields, or this does not
// compile.
GLHeaders GenerateHeaders() {
    return {
        .versionDeclaration = GenVersionDeclaration(fragmentVertexAddedExtensions),
        .computeVersionDeclaration = GenVersionDeclaration(computeAddedExtensions),
        .compat = GenCompatHeader(),
        .vertex = GenVertexHeader(),
        .fragment = GenFragmentHeader(),
        .compute = GenComputeHeader(),
        .world = GenWorldHeader(0),
        .engineConstants = GenEngineConstants(),
    };
}

// The number of lines is the same for all values, so a new limit does not shift the line numbers
// of the sources.
std::string GenWorldHeader(int maxSurfaceCommands) {
    return DefineInt("MAX_SURFACE_COMMANDS", maxSurfaceCommands);
}

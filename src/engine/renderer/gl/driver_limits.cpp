/*
 * Asks the driver for its limits and stores them, mostly in glConfig2, turning raw answers into
 * values the renderer can use directly. The readers need a current GL context, and those for
 * blending and subgroups also need the matching availability flags to be settled beforehand. The
 * bone count and the version parser are pure functions of their arguments. Apart from a missing
 * shading language version, which drops, doubtful answers are replaced by cautious values.
 */
#include "engine/renderer/gl/driver_limits.h"

#include <algorithm>
#include <cstdio>

#include "common/errors.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/workarounds.h"
#include "engine/sys/window/log.h"

namespace {

constexpr int RESERVED_VERTEX_UNIFORMS = 360;
constexpr int UNIFORMS_PER_BONE = 16;
constexpr int MIN_SKINNING_BONES = 12;
constexpr int MAX_SKINNING_BONES = 256;
constexpr int LOWEST_GLSL_VERSION = 110;

// A negative size is reported and becomes 0, so later comparisons and allocations never meet a
// negative limit.
int ReadSize(GLenum limit, std::string_view name) {
    const int value = GL_GetInteger(limit);
    if (value < 0)
        Log::Warn("Bad %s value: %d", name, value);
    return std::max(value, 0);
}

} // namespace

int GL_GetInteger(GLenum name) {
    // A failed query writes nothing, so the start value makes an unknown limit read as 0.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Each bone takes 16 uniform components from what remains after the reserve: 1024 gives (1024 -
// 360) / 16 = 41 bones. Raising the limit to at least 360 first keeps the difference from going
// negative, so 300 gives 0. The cap of 256 takes effect from 4456 components on.
int GLimp_SkinningBones(int maxVertexUniforms) {
    const int spare = std::max(maxVertexUniforms, RESERVED_VERTEX_UNIFORMS) - RESERVED_VERTEX_UNIFORMS;
    return std::min(spare / UNIFORMS_PER_BONE, MAX_SKINNING_BONES);
}

// Takes the version from the start of the text and ignores what follows: "4.60 vendor" gives 4 *
// 100 + 60 = 460. Text that starts with a word gives nullopt.
std::optional<int> GLimp_ParseGlslVersion(std::string_view text) {
    int major;
    int minor;
    // The view need not end in a null, which sscanf requires, hence the copy. Four digits per
    // number keep the result far inside the range of an int.
    if (std::sscanf(std::string(text).c_str(), "%4d.%4d", &major, &minor) != 2)
        return std::nullopt;
    return major * 100 + minor;
}

void GLimp_ReadVertexLimits() {
    glConfig2.maxVertexUniforms = GL_GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    glConfig2.maxVertexAttribs = GL_GetInteger(GL_MAX_VERTEX_ATTRIBS);
    // Uses the uniform limit read just above, so the order matters. Skinning needs at least 12
    // bones, which takes 360 + 12 * 16 = 552 components, as well as the user's consent.
    glConfig2.maxVertexSkinningBones = GLimp_SkinningBones(glConfig2.maxVertexUniforms);
    glConfig2.vertexSkinningAvailable =
        r_vboVertexSkinning.Get() && glConfig2.maxVertexSkinningBones >= MIN_SKINNING_BONES;
}

void GLimp_ReadFragmentProgramLimits() {
    // This entry point belongs to ARB_fragment_program and is null where the driver lacks it, so
    // call this function only when that extension is present.
    glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB,
                      &glConfig2.maxAluInstructions);
    glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB,
                      &glConfig2.maxTexIndirections);
}

void GLimp_ReadGlslVersion() {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    if (!text)
        Sys::Drop("The OpenGL driver reports no shading language version");
    // Cut so that the text and a terminating null fit into STRING_SIZE characters.
    glConfig2.glslVersionString = std::string_view(text).substr(0, glconfig_t::STRING_SIZE - 1);

    const std::optional<int> version = GLimp_ParseGlslVersion(glConfig2.glslVersionString);
    if (!version)
        glconfigLog.Warn("unrecognized shading language version string format");
    // An unreadable version counts as the lowest one, so no newer language feature is assumed.
    glConfig2.glslVersion = version.value_or(LOWEST_GLSL_VERSION);
    glconfigLog.Notice("...using shading language version %i", glConfig2.glslVersion);
}

void GLimp_ReadTextureLimits() {
    glConfig2.maxTextureUnits = ReadSize(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS");
    glConfig.maxTextureSize = ReadSize(GL_MAX_TEXTURE_SIZE, "GL_MAX_TEXTURE_SIZE");
    glConfig2.max3DTextureSize = ReadSize(GL_MAX_3D_TEXTURE_SIZE, "GL_MAX_3D_TEXTURE_SIZE");
    glConfig2.maxCubeMapTextureSize = ReadSize(GL_MAX_CUBE_MAP_TEXTURE_SIZE, "GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB");

    glconfigLog.Notice("...using up to %d texture size.", glConfig.maxTextureSize);
    glconfigLog.Notice("...using up to %d 3D texture size.", glConfig2.max3DTextureSize);
    glconfigLog.Notice("...using up to %d cube map texture size.", glConfig2.maxCubeMapTextureSize);
    glconfigLog.Notice("...using up to %d texture units.", glConfig2.maxTextureUnits);
}

void GLimp_ReadRgba16Blend() {
    if (glConfig2.internalformatQuery2Available) {
        // Starts as "no support", so a query that writes nothing is not mistaken for a yes.
        GLint64 support = GL_NONE;
        glGetInternalformati64v(GL_TEXTURE_2D, GL_RGBA16, GL_FRAMEBUFFER_BLEND, 1, &support);
        // Support with a caveat may mean slow or limited blending, so it counts as none. GL_TRUE
        // is accepted below beside the full support value.
        if (support == GL_NONE || support == GL_CAVEAT_SUPPORT)
            glConfig2.rgba16BlendAvailable = 0;
        else if (support == GL_TRUE || support == GL_FULL_SUPPORT)
            glConfig2.rgba16BlendAvailable = 1;
    } else {
        glConfig2.rgba16BlendAvailable = -1;
    }

    // Comes last so that the workaround overrides both a driver's yes and the unknown state of -1.
    if (GLimp_Rgba16BlendIsMisdetected())
        glConfig2.rgba16BlendAvailable = 0;
}

void GLimp_ReadSubgroupFeatures() {
    glconfig2_t& config = glConfig2;
    // The query is valid only with the extension. Without it, 0 sets every flag to false, which
    // also clears what an earlier start left in glConfig2.
    const int features = config.subgroupAvailable ? GL_GetInteger(GL_SUBGROUP_SUPPORTED_FEATURES_KHR) : 0;
    // Conversion to bool turns any nonzero mask result into true, so the position of the bit does
    // not matter.
    config.subgroupBasic = features & GL_SUBGROUP_FEATURE_BASIC_BIT_KHR;
    config.subgroupVote = features & GL_SUBGROUP_FEATURE_VOTE_BIT_KHR;
    config.subgroupArithmetic = features & GL_SUBGROUP_FEATURE_ARITHMETIC_BIT_KHR;
    config.subgroupBallot = features & GL_SUBGROUP_FEATURE_BALLOT_BIT_KHR;
    config.subgroupShuffle = features & GL_SUBGROUP_FEATURE_SHUFFLE_BIT_KHR;
    config.subgroupShuffleRelative = features & GL_SUBGROUP_FEATURE_SHUFFLE_RELATIVE_BIT_KHR;
    config.subgroupQuad = features & GL_SUBGROUP_FEATURE_QUAD_BIT_KHR;

    if (config.subgroupAvailable) {
        Log::Notice(
            "Supported subgroup extensions: basic: %d, vote: %d, arithmetic: %d, ballot: %d, shuffle: %d, "
            "shuffle_relative: %d, quad: %d",
            config.subgroupBasic, config.subgroupVote, config.subgroupArithmetic, config.subgroupBallot,
            config.subgroupShuffle, config.subgroupShuffleRelative, config.subgroupQuad);
    }
}

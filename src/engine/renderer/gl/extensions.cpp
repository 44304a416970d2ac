/*
 * Decides which OpenGL extensions the renderer uses and records the outcome in glConfig and
 * glConfig2. GLimp_ReadExtensionList has to run first, because GLimp_HasExtension searches the
 * string it builds. GLimp_InitExtensions then works through the extensions in a fixed order, and
 * LoadExt weighs what the driver offers against the settings. Extensions that come down to a flag
 * are rows in two tables handled by LoadAll; those with limits, fallbacks or GL state to set have
 * their own functions. Some later steps read flags that earlier ones wrote, so the order matters.
 */
#include "engine/renderer/gl/extensions.h"

#include <algorithm>
#include <span>

#include "common/errors.h"
#include "common/text.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/driver_limits.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/workarounds.h"
#include "engine/sys/window/log.h"

// LoadFramebuffers fills this with either the core or the EXT entry points, so that callers need
// not know which are in use. Calls through it have to wait until then.
glFboShim_t GL_fboShim;

namespace {

// Bits that can be combined. OPTIONAL is zero, so it only stands for the absence of REQUIRED and
// adds nothing to CORE.
enum LoadExtFlags {
    LOADEXT_OPTIONAL = 0,
    LOADEXT_REQUIRED = 2,
    LOADEXT_CORE = 4, ///< Part of every core profile, whether or not the driver lists it.
};

/// The setting that allows an extension: "r_arb_sync" is described as the one for GL_ARB_sync.
class ExtensionSwitch : public Latched<BoolCvar, LatchPoint::GL_START> {
public:
    ExtensionSwitch(const char* name) : Latched(name, Describe(name), ::Cvar::NONE, true) {}

private:
    // Static because it runs for the base class's constructor arguments, before this object
    // exists.
    static std::string Describe(std::string_view name) {
        // Only the first two underscores split the name. For "r_arb_half_float_pixel" this drops
        // "r", the next line takes "arb" and makes it "ARB", and "half_float_pixel" is left whole.
        Str::TakeUntil(name, '_');
        const std::string group = Str::ToUpper(Str::TakeUntil(name, '_'));
        return Str::Format("Use GL_%s_%s if available", group, name);
    }
};

/// An optional extension whose whole outcome is one flag.
struct Extension {
    std::string_view name;
    int flags;
    ExtensionSwitch setting;
    // Points to the member of glconfig2_t that LoadAll sets, whether the answer is yes or no.
    bool glconfig2_t::*available;
    // Receives the value of the setting and has the final say on whether the extension is wanted.
    // With null the setting decides alone.
    bool (*workaround)(bool wanted) = nullptr;
};

using Config = glconfig2_t;
constexpr int CORE = LOADEXT_CORE;
constexpr int OPTIONAL = LOADEXT_OPTIONAL;

Extension textureExtensions[] = {
    {"ARB_half_float_pixel", CORE, "r_arb_half_float_pixel", &Config::halfFloatPixelAvailable},
    {"ARB_texture_float", CORE, "r_ext_texture_float", &Config::textureFloatAvailable},
    {"ARB_internalformat_query2", OPTIONAL, "r_arb_internalformat_query2", &Config::internalformatQuery2Available},
    {"EXT_gpu_shader4", CORE, "r_ext_gpu_shader4", &Config::gpuShader4Available},
    {"ARB_gpu_shader5", OPTIONAL, "r_arb_gpu_shader5", &Config::gpuShader5Available},
    {"EXT_texture_integer", CORE, "r_ext_texture_integer", &Config::textureIntegerAvailable},
    {"ARB_texture_rg", CORE, "r_ext_texture_rg", &Config::textureRGAvailable},
    {"ARB_texture_gather", OPTIONAL, "r_arb_texture_gather", &Config::textureGatherAvailable, GLimp_AllowTextureGather},
};

// These rows supply the flags that CanRunMaterialSystem tests, so they are loaded before it is
// called.
Extension pipelineExtensions[] = {
    {"ARB_buffer_storage", OPTIONAL, "r_arb_buffer_storage", &Config::bufferStorageAvailable},
    {"ARB_uniform_buffer_object", CORE, "r_arb_uniform_buffer_object", &Config::uniformBufferAvailable},
    {"ARB_map_buffer_range", CORE, "r_arb_map_buffer_range", &Config::mapBufferRangeAvailable},
    {"ARB_sync", CORE, "r_arb_sync", &Config::syncAvailable},
    {"ARB_depth_clamp", CORE, "r_arb_depth_clamp", &Config::depthClampAvailable},
    {"ARB_compute_shader", OPTIONAL, "r_arb_compute_shader", &Config::computeShaderAvailable},
    {"ARB_bindless_texture", OPTIONAL, "r_arb_bindless_texture", &Config::bindlessTexturesAvailable,
     GLimp_AllowBindlessTexture},
    {"ARB_shader_draw_parameters", OPTIONAL, "r_arb_shader_draw_parameters", &Config::shaderDrawParametersAvailable},
    {"ARB_shader_storage_buffer_object", OPTIONAL, "r_arb_shader_storage_buffer_object", &Config::ssboAvailable},
    {"ARB_multi_draw_indirect", OPTIONAL, "r_arb_multi_draw_indirect", &Config::multiDrawIndirectAvailable},
    {"ARB_shading_language_420pack", OPTIONAL, "r_arb_shading_language_420pack", &Config::glsl420PackAvailable},
    {"ARB_explicit_uniform_location", OPTIONAL, "r_arb_explicit_uniform_location",
     &Config::explicitUniformLocationAvailable},
    {"ARB_shader_image_load_store", OPTIONAL, "r_arb_shader_image_load_store", &Config::imageLoadStoreAvailable},
    {"ARB_shader_atomic_counters", OPTIONAL, "r_arb_shader_atomic_counters", &Config::atomicCountersAvailable},
    {"ARB_shader_atomic_counter_ops", OPTIONAL, "r_arb_shader_atomic_counter_ops", &Config::atomicCounterOpsAvailable},
    {"ARB_indirect_parameters", OPTIONAL, "r_arb_indirect_parameters", &Config::indirectParametersAvailable},
    {"KHR_shader_subgroup", OPTIONAL, "r_khr_shader_subgroup", &Config::subgroupAvailable},
};

// The settings from here on belong to extensions with a load function of their own instead of a
// table row.
ExtensionSwitch r_arb_framebuffer_object("r_arb_framebuffer_object");
ExtensionSwitch r_arb_half_float_vertex("r_arb_half_float_vertex");
ExtensionSwitch r_ext_draw_buffers("r_ext_draw_buffers");
ExtensionSwitch r_khr_debug("r_khr_debug");
// One number serves as switch and level: 0 turns the extension off, anything above is the
// anisotropy asked for.
Latched<Cvar::Range<Cvar::Cvar<float>>, LatchPoint::GL_START> r_ext_texture_filter_anisotropic(
    "r_ext_texture_filter_anisotropic", "Use GL_EXT_texture_filter_anisotropic if available: anisotropy value",
    Cvar::NONE, 4.0f, 0.0f, 16.0f);

// Keeps single spaces between words and none at the ends, as long as the words themselves bring
// none.
void AppendWord(std::string& list, std::string_view word) {
    if (!list.empty())
        list += ' ';
    list += word;
}

/// Decides whether an extension is used, and reports and records that.
bool LoadExt(int flags, std::string_view name, bool enabled = true) {
    const Log::Logger log = glconfigLog.WithoutSuppression();
    const std::string fullName = "GL_" + std::string(name);
    const bool required = flags & LOADEXT_REQUIRED;
    // A core profile driver need not list what the core already contains, so CORE counts as
    // present there. In a compatibility profile the same extension has to be listed.
    const bool present = GLimp_HasExtension(name) || ((flags & LOADEXT_CORE) && glConfig2.glCoreProfile);

    // Absence is tested before the setting, so an extension that is both missing and switched off
    // is reported as missing. One that is present but switched off goes into neither of the two
    // strings.
    if (!present) {
        if (required)
            Sys::Error("Missing required extension %s.", fullName);
        log.Notice("...missing optional extension %s.", fullName);
        AppendWord(glConfig2.glMissingExtensionsString, fullName);
    } else if (!enabled) {
        log.Notice("...ignoring optional extension %s.", fullName);
    } else {
        log.Notice("...using %s extension %s.", required ? "required" : "optional", fullName);
        AppendWord(glConfig2.glEnabledExtensionsString, fullName);
    }
    return present && enabled;
}

void LoadAll(std::span<const Extension> extensions) {
    for (const Extension& extension : extensions) {
        // The workaround is asked even when the setting is off, since it gets the setting as its
        // argument.
        const bool wanted = extension.setting.Get();
        const bool enabled = extension.workaround ? extension.workaround(wanted) : wanted;
        glConfig2.*extension.available = LoadExt(extension.flags, extension.name, enabled);
    }
}

void LoadProvokingVertex() {
    // The left side is tested first, so on other systems the extension is neither looked up nor
    // logged.
    if (GLimp_WantFirstProvokingVertex() && LoadExt(LOADEXT_OPTIONAL, "ARB_provoking_vertex")) {
        glconfigLog.Warn("Found Intel hardware and driver with ARB_provoking_vertex, using first vertex convention.");
        // GL's default takes flat-shaded values from the last vertex of a primitive; this changes
        // the convention for the whole context.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    }
}

void LoadCompression() {
    // The result can be ignored because a missing required extension does not return. S3TC is not
    // part of the core profile, hence no CORE flag: the driver must list it.
    LoadExt(LOADEXT_REQUIRED, "EXT_texture_compression_s3tc");
    glConfig.textureCompressionKind = textureCompression_t::S3TC;
    glConfig2.rgtcAvailable = LoadExt(LOADEXT_CORE, "ARB_texture_compression_rgtc");
}

void LoadAnisotropy() {
    const float wanted = r_ext_texture_filter_anisotropic.Get();
    // Stays 0 when the extension is off or missing, so a value of 1 or more means that it is in
    // use.
    glConfig2.textureAnisotropy = 0;
    glConfig2.textureAnisotropyAvailable = LoadExt(LOADEXT_OPTIONAL, "EXT_texture_filter_anisotropic", wanted > 0);
    if (glConfig2.textureAnisotropyAvailable) {
        // Asked only with the extension present, because GL raises an error for an enum it does
        // not know.
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &glConfig2.maxTextureAnisotropy);
        // The driver's maximum caps the wish, and 1 is the least GL accepts. With a maximum of 8,
        // a wish of 16 becomes 8; a wish of 0.5 becomes 1.
        glConfig2.textureAnisotropy = std::max(std::min(wanted, glConfig2.maxTextureAnisotropy), 1.0f);
    }
}

void LoadHalfFloatVertex() {
    // The setting is only a wish here; GLimp_AllowHalfFloatVertex can alter it before LoadExt sees
    // it.
    const bool enabled = GLimp_AllowHalfFloatVertex(r_arb_half_float_vertex.Get());
    glConfig2.halfFloatVertexAvailable = LoadExt(LOADEXT_CORE, "ARB_half_float_vertex", enabled);
    if (!enabled)
        glconfigLog.Notice("Missing half-float vertex, using float vertex instead.");
}

void LoadFramebuffers() {
    // Where the EXT fallback is not allowed, the ARB extension becomes required and
    // r_arb_framebuffer_object is not consulted.
    const bool arb = GLimp_AllowExtFramebuffers()
                         ? LoadExt(LOADEXT_CORE, "ARB_framebuffer_object", r_arb_framebuffer_object.Get())
                         : LoadExt(LOADEXT_CORE | LOADEXT_REQUIRED, "ARB_framebuffer_object");
    if (arb) {
        // The pointers are matched by position, so this list and the EXT one below must keep the
        // same order.
        GL_fboShim = {glBindFramebuffer,     glBindRenderbuffer,        glCheckFramebufferStatus, glDeleteFramebuffers,
                      glDeleteRenderbuffers, glFramebufferRenderbuffer, glFramebufferTexture2D,   glGenerateMipmap,
                      glGenFramebuffers,     glGenRenderbuffers,        glRenderbufferStorage};
    } else {
        // The ARB extension includes blitting, but the older one does not, so the fallback needs
        // both of these.
        LoadExt(LOADEXT_REQUIRED, "EXT_framebuffer_object");
        LoadExt(LOADEXT_REQUIRED, "EXT_framebuffer_blit");
        glconfigLog.Warn(
            "Missing ARB_framebuffer_object, using EXT_framebuffer_object with EXT_framebuffer_blit instead.");
        GL_fboShim = {glBindFramebufferEXT,      glBindRenderbufferEXT,    glCheckFramebufferStatusEXT,
                      glDeleteFramebuffersEXT,   glDeleteRenderbuffersEXT, glFramebufferRenderbufferEXT,
                      glFramebufferTexture2DEXT, glGenerateMipmapEXT,      glGenFramebuffersEXT,
                      glGenRenderbuffersEXT,     glRenderbufferStorageEXT};
    }

    // R_CreateFBO checks sizes against this limit, and the attach functions check their index
    // against the next.
    glConfig2.maxRenderbufferSize = GL_GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    glConfig2.maxColorAttachments = GL_GetInteger(GL_MAX_COLOR_ATTACHMENTS);
    // The setting decides alone, without LoadExt. maxDrawBuffers is read only when it is on, so
    // readers must test this flag first.
    glConfig2.drawBuffersAvailable = r_ext_draw_buffers.Get();
    if (glConfig2.drawBuffersAvailable)
        glConfig2.maxDrawBuffers = GL_GetInteger(GL_MAX_DRAW_BUFFERS);
}

void LoadProgramBinary() {
    constexpr std::string_view NAME = "ARB_get_program_binary";

    // Without the extension, asking would be a GL error.
    const bool anyFormat = GLimp_HasExtension(NAME) && GL_GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) > 0;
    if (!anyFormat)
        glconfigLog.Notice("...no program binary formats");
    // A driver may list the extension and still offer zero formats. That counts as switched off,
    // so the flag ends up false.
    glConfig2.programBinaryAvailable = LoadExt(LOADEXT_OPTIONAL, NAME, anyFormat);
}

// The material system needs all of these together, so switching off the setting of a single one
// disables it.
bool CanRunMaterialSystem(const glconfig2_t& config) {
    return config.shaderDrawParametersAvailable && config.ssboAvailable && config.multiDrawIndirectAvailable &&
           config.bindlessTexturesAvailable && config.computeShaderAvailable && config.glsl420PackAvailable &&
           config.explicitUniformLocationAvailable && config.imageLoadStoreAvailable &&
           config.atomicCountersAvailable && config.indirectParametersAvailable;
}

} // namespace

void GLimp_ReadExtensionList() {
    const auto append = [](const GLubyte* names) {
        if (names)
            AppendWord(glConfig2.glExtensionsString, reinterpret_cast<const char*>(names));
        else
            glconfigLog.Warn("Error when fetching OpenGL extension list.");
        // Tells the single-string path whether there is a list at all. The indexed path ignores it
        // and carries on with the next name.
        return names != nullptr;
    };

    std::string& list = glConfig2.glExtensionsString;
    list.clear();
    // Core profiles no longer accept GL_EXTENSIONS in glGetString, so here the names are fetched
    // one by one and joined with spaces. The older path gets the same shape in one string.
    if (glConfig.driverClass == glDriverClass_t::OPENGL3) {
        const int count = GL_GetInteger(GL_NUM_EXTENSIONS);
        glconfigLog.Debug("Found %d OpenGL extensions.", count);
        for (int i = 0; i < count; i++)
            append(glGetStringi(GL_EXTENSIONS, i));
    } else if (append(glGetString(GL_EXTENSIONS))) {
        glconfigLog.Debug("Found %d OpenGL extensions.", std::count(list.begin(), list.end(), ' '));
    } else {
        return;
    }
    glconfigLog.Debug("OpenGL extensions found: %s", list);
}

// GLEW's own flags will not do: they claim every extension whose entry points can be resolved.
bool GLimp_HasExtension(std::string_view name) {
    const std::string fullName = "GL_" + std::string(name);
    for (std::string_view rest = glConfig2.glExtensionsString; !rest.empty();) {
        // Compares whole words. A plain substring search would find "GL_ARB_texture_rg" inside
        // "GL_ARB_texture_rgb10_a2ui". An empty list ends the loop at once and finds nothing.
        if (Str::TakeUntil(rest, ' ') == fullName)
            return true;
    }
    return false;
}

void GLimp_InitExtensions() {
    glconfigLog.Notice("Initializing OpenGL extensions");
    // LoadExt only appends, so without clearing, a second run would list everything twice.
    glConfig2.glEnabledExtensionsString.clear();
    glConfig2.glMissingExtensionsString.clear();

    // Comes first so that the driver's messages about the calls below already reach the log.
    if (LoadExt(LOADEXT_OPTIONAL, "ARB_debug_output", r_glDebugProfile.Get() && r_khr_debug.Get()))
        GLimp_EnableDebugOutput();

    GLimp_ReadVertexLimits();
    // The core profile has no ARB assembly programs, so requiring this extension there would stop
    // a capable driver.
    if (!glConfig2.glCoreProfile && LoadExt(LOADEXT_REQUIRED, "ARB_fragment_program"))
        GLimp_ReadFragmentProgramLimits();
    GLimp_ReadGlslVersion();
    GLimp_ReadTextureLimits();

    LoadAll(textureExtensions);
    // Integer textures are used only together with EXT_gpu_shader4. Both flags come from the table
    // just loaded, so this cannot move above it.
    glConfig2.textureIntegerAvailable &= glConfig2.gpuShader4Available;
    GLimp_ReadRgba16Blend();

    LoadProvokingVertex();
    LoadCompression();
    LoadAnisotropy();
    LoadHalfFloatVertex();
    LoadFramebuffers();
    LoadProgramBinary();

    LoadAll(pipelineExtensions);
    // Reads flags that the line above has just set; earlier it would see stale values.
    glConfig2.materialSystemAvailable = CanRunMaterialSystem(glConfig2);
    GLimp_ReadSubgroupFeatures();
}

/*
 * Writes a report on the renderer to the log: driver, limits, context, features, then image
 * settings. It makes no GL calls and only reads glConfig, glConfig2 and the settings, so these
 * must have been filled before. Many lines start with a colour from one of three small helpers,
 * which lets a reader spot problems quickly. Long or minor details go out at debug level.
 */
#include "engine/renderer/gl/gfx_info.h"

#include "common/color.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/vendors.h"

namespace {

/// With this many bones in a pass, every model is skinned on the GPU.
constexpr int AMPLE_SKINNING_BONES = 233;

/// By r_fullscreen.
constexpr const char* fsstrings[] = {"windowed", "fullscreen"};

// Prefix for something found and in use. Degraded marks a fallback or a missing feature, and
// Unsure marks what could not be established.
std::string Good() {
    return Color::ToString(Color::ToBytes(Color::Green));
}

std::string Degraded() {
    return Color::ToString(Color::ToBytes(Color::Red));
}

std::string Unsure() {
    return Color::ToString(Color::ToBytes(Color::Yellow));
}

void ReportDriver() {
    const glHardwareVendor_t hardware = glConfig2.hardwareVendor;
    const glDriverVendor_t driver = glConfig2.driverVendor;
    // An unknown vendor is yellow, not red: it was not recognised, which does not mean that a
    // feature is lost.
    Log::Notice("%sOpenGL hardware vendor: %s", hardware == glHardwareVendor_t::UNKNOWN ? Unsure() : Good(),
                GetGLHardwareVendorName(hardware));
    Log::Notice("%sOpenGL driver vendor: %s", driver == glDriverVendor_t::UNKNOWN ? Unsure() : Good(),
                GetGLDriverVendorName(driver));
    Log::Notice("GL_VENDOR: %s", glConfig.glVendor);
    Log::Notice("GL_RENDERER: %s", glConfig.glRenderer);
    Log::Notice("GL_VERSION: %s", glConfig.glVersion);
    // Kept at debug level because a driver can list hundreds of names.
    Log::Debug("GL_EXTENSIONS: %s", glConfig2.glExtensionsString);
}

void ReportLimits() {
    Log::Notice("GL_MAX_TEXTURE_SIZE: %d", glConfig.maxTextureSize);
    Log::Notice("GL_MAX_3D_TEXTURE_SIZE: %d", glConfig2.max3DTextureSize);
    Log::Notice("GL_MAX_CUBE_MAP_TEXTURE_SIZE: %d", glConfig2.maxCubeMapTextureSize);
    Log::Notice("GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS: %d", glConfig2.maxTextureUnits);
    Log::Notice("GL_SHADING_LANGUAGE_VERSION: %s", glConfig2.glslVersionString);
    Log::Notice("GL_MAX_VERTEX_UNIFORM_COMPONENTS %d", glConfig2.maxVertexUniforms);
    Log::Notice("GL_MAX_VERTEX_ATTRIBS %d", glConfig2.maxVertexAttribs);
    // GLimp_InitExtensions reads these two limits only outside a core profile, so in one there is
    // nothing meaningful to print.
    if (!glConfig2.glCoreProfile) {
        Log::Notice("GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB: %d", glConfig2.maxAluInstructions);
        Log::Notice("GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB: %d", glConfig2.maxTexIndirections);
    }
    // The limit is read only when this flag is set; the same holds for anisotropy below.
    if (glConfig2.drawBuffersAvailable)
        Log::Notice("GL_MAX_DRAW_BUFFERS: %d", glConfig2.maxDrawBuffers);
    if (glConfig2.textureAnisotropyAvailable)
        Log::Notice("GL_TEXTURE_MAX_ANISOTROPY_EXT: %f", glConfig2.maxTextureAnisotropy);
    Log::Notice("GL_MAX_RENDERBUFFER_SIZE: %d", glConfig2.maxRenderbufferSize);
    Log::Notice("GL_MAX_COLOR_ATTACHMENTS: %d", glConfig2.maxColorAttachments);
}

void ReportContext() {
    Log::Notice("PIXELFORMAT: color(%d-bits)", glConfig.colorBits);
    // The setting is used directly as an index, so it must stay within the two entries of
    // fsstrings.
    Log::Notice("MODE: %d, %d x %d %s", r_mode.Get(), glConfig.windowWidth, glConfig.windowHeight,
                fsstrings[r_fullscreen.Get()]);

    // Stays empty without r_glExtendedValidation, so the line then simply ends after the requested
    // version. With it, the line might end in "requested: 3.2, highest: 4.6".
    std::string highest;
    if (r_glExtendedValidation.Get())
        highest = Str::Format(", highest: %d.%d", glConfig2.glHighestMajor, glConfig2.glHighestMinor);
    Log::Notice("Using OpenGL version %d.%d, requested: %d.%d%s", glConfig2.glMajor, glConfig2.glMinor,
                glConfig2.glRequestedMajor, glConfig2.glRequestedMinor, highest);

    // Profiles and forward compatibility came with OpenGL 3.x, so the report on a 2.x context
    // stops here.
    if (glConfig.driverClass != glDriverClass_t::OPENGL3) {
        Log::Notice("%sUsing OpenGL 2.x context.", Degraded());
        return;
    }
    Log::Notice("%sUsing OpenGL 3.x context.", Good());
    if (glConfig2.glCoreProfile)
        Log::Notice("%sUsing an OpenGL core profile.", Good());
    else
        Log::Notice("%sUsing an OpenGL compatibility profile.", Degraded());
    Log::Notice("OpenGL 3.x context is %sforward compatible.", glConfig2.glForwardCompatible ? "" : "not ");
}

void ReportSkinning() {
    const int bones = glConfig2.maxVertexSkinningBones;
    if (!glConfig2.vertexSkinningAvailable) {
        Log::Notice("%sMissing GPU vertex skinning, models are not hardware-accelerated.", Degraded());
        return;
    }
    // 233 bones give a green line saying that models are accelerated; 232 give a red one saying
    // that some may not be.
    const bool ample = bones >= AMPLE_SKINNING_BONES;
    Log::Notice("%sUsing GPU vertex skinning with max %i bones in a single pass, %s hardware accelerated.",
                ample ? Good() : Degraded(), bones, ample ? "models are" : "some models may not be");
}

void ReportFeatures() {
    // LoadExt builds both lists. An extension that the driver has but a setting turned off appears
    // in neither, so its absence here does not mean that the driver lacks it.
    if (!glConfig2.glEnabledExtensionsString.empty())
        Log::Notice("%sUsing OpenGL extensions: %s", Good(), glConfig2.glEnabledExtensionsString);
    if (!glConfig2.glMissingExtensionsString.empty())
        Log::Notice("%sMissing OpenGL extensions: %s", Degraded(), glConfig2.glMissingExtensionsString);

    if (glConfig2.halfFloatVertexAvailable)
        Log::Notice("%sUsing half-float vertex format.", Good());
    else
        Log::Notice("%sMissing half-float vertex format.", Degraded());
    if (glConfig.hardwareClass == glHardwareClass_t::R300)
        Log::Notice("%sUsing ATI R300 approximations.", Degraded());
    if (glConfig.textureCompressionKind == textureCompression_t::S3TC)
        Log::Notice("%sUsing S3TC (DXTC) texture compression.", Good());
    ReportSkinning();

    // The value has three states: negative means assumed without proof, positive means available,
    // and zero means missing. Testing it as a plain boolean would count the assumption as a
    // confirmed yes.
    if (glConfig2.rgba16BlendAvailable < 0)
        Log::Notice("%sUsing GL_RGBA16 with GL_FRAMEBUFFER_BLEND (assumed to be available).", Unsure());
    else if (glConfig2.rgba16BlendAvailable > 0)
        Log::Notice("%sUsing GL_RGBA16 with GL_FRAMEBUFFER_BLEND.", Good());
    else
        Log::Notice("%sMissing GL_RGBA16 with GL_FRAMEBUFFER_BLEND.", Degraded());

    if (glConfig.smpRunning)
        Log::Notice("Using dual processor acceleration.");
    if (r_finish.Get())
        Log::Notice("Forcing glFinish.");
}

void ReportImageSettings() {
    Log::Debug("texturemode: %s", r_textureMode.Get());
    Log::Debug("picmip: %d", r_picMip.Get());
    Log::Debug("imageMaxDimension: %d", r_imageMaxDimension.Get());
    Log::Debug("ignoreMaterialMinDimension: %d", r_ignoreMaterialMinDimension.Get());
    Log::Debug("ignoreMaterialMaxDimension: %d", r_ignoreMaterialMaxDimension.Get());
    Log::Debug("replaceMaterialMinDimensionIfPresentWithMaxDimension: %d",
               r_replaceMaterialMinDimensionIfPresentWithMaxDimension.Get());
}

} // namespace

void GfxInfo_f() {
    ReportDriver();
    ReportLimits();
    ReportContext();
    ReportFeatures();
    ReportImageSettings();
}

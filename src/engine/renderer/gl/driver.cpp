/*
 * Brings the GL window and context up and takes them down again. GLimp_Init works in steps that
 * feed each other: the video mode yields a context, the context's strings identify the vendors,
 * and the vendors and driver class decide the hardware class, all before the extensions are set
 * up. GLimp_Shutdown releases things in the order of their dependence and clears glConfig and
 * glState, but leaves glConfig2 alone.
 */
#include "engine/renderer/gl/driver.h"

#include "common/text.h"
#include "engine/core/legacy_command.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/extensions.h"
#include "engine/renderer/gl/imports.h"
#include "engine/renderer/gl/object.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/gl/vendors.h"
#include "engine/renderer/gl/video.h"
#include "engine/renderer/gl/workarounds.h"
#include "engine/sys/window/display.h"
#include "engine/sys/window/log.h"
#include "engine/sys/window/window.h"

glconfig_t glConfig;
glconfig2_t glConfig2;
refimport_t ri;

namespace {

constexpr float LIGHT_TILE_SIZE = 16;

using ClassCvar = Latched<Cvar::Cvar<std::string>, LatchPoint::GL_START>;
ClassCvar r_glForceDriver("r_glForceDriver", "treat the OpenGL driver type as: 'icd' 'standalone' or 'opengl3'",
                          Cvar::NONE, "");
ClassCvar r_glForceHardware("r_glForceHardware", "treat the GPU type as: 'r300' or 'generic'", Cvar::NONE, "");

/// A row of a table indexed by class.
struct ClassName {
    std::string_view printed;
    std::string_view forcedBy; ///< Empty when the user cannot force it.
};

// Rows are indexed by the numeric value of the class, so their order must follow the enum. The
// same holds for the hardware table.
constexpr ClassName DRIVER_CLASSES[] = {
    {"integrated", "icd"}, {"stand-alone", "standalone"}, {"OpenGL 3+", "opengl3"}, {"Mesa", ""}};
constexpr ClassName HARDWARE_CLASSES[] = {{"generic", "generic"}, {"ATI R300", "r300"}};

/// A core profile draws nothing without one, so one stays bound for the life of the context.
GL::VertexArray vertexArrayObject;

// Makes up to three attempts: the wanted mode, the same again after a restart of SDL video if that
// was asked for, and finally the fallback mode in a bordered window. The last is skipped if the
// fallback mode was the one wanted.
bool SetVideoMode() {
    const int mode = r_mode.Get();
    const auto setWantedMode = [mode] {
        return GLimp_StartDriverAndSetMode(mode, r_fullscreen.Get(), !r_noBorder.Get());
    };

    SetModeResult result = setWantedMode();
    if (result == SetModeResult::RESTART_VIDEO) {
        Log::Warn("...restarting SDL Video");
        GLimp_StopVideo();
        result = setWantedMode();
    }
    if (result != SetModeResult::SUCCESS && mode != R_MODE_FALLBACK) {
        glconfigLog.Notice("Setting r_mode %d failed, falling back on r_mode %d", mode, R_MODE_FALLBACK);
        result = GLimp_StartDriverAndSetMode(R_MODE_FALLBACK, false, true);
    }
    return result == SetModeResult::SUCCESS;
}

void IdentifyVendors() {
    const glVendors_t vendors = DetectGLVendors(glConfig.glVendor, glConfig.glVersion, glConfig.glRenderer);
    glConfig2.driverVendor = vendors.driver;
    glConfig2.hardwareVendor = vendors.hardware;
    Log::Debug("Detected OpenGL hardware vendor: %s", GetGLHardwareVendorName(vendors.hardware));
    Log::Debug("Detected OpenGL driver vendor: %s", GetGLDriverVendorName(vendors.driver));
}

template <typename Class>
void ReportClass(std::string_view how, std::string_view kind, std::span<const ClassName> names, Class value) {
    glconfigLog.Notice("%s graphics %s class '%s'", how, kind, names[static_cast<size_t>(value)].printed);
}

template <typename Class>
void ForceClass(std::string_view wish, std::string_view kind, std::span<const ClassName> names, Class& value) {
    for (size_t i = 0; i < names.size(); i++) {
        // An empty wish means the user forces nothing. Without this test it would match the empty
        // `forcedBy` of the Mesa row.
        if (!wish.empty() && Str::IsIEqual(wish, names[i].forcedBy)) {
            value = static_cast<Class>(i);
            ReportClass("User has forced", kind, names, value);
        }
    }
}

// The hardware class follows from the detected driver class, before the user's wishes apply.
// Forcing 'opengl3' on an ATI card detected as R300 therefore changes the driver class only; the
// hardware class has to be forced separately.
void Classify() {
    const bool oldAti =
        glConfig2.hardwareVendor == glHardwareVendor_t::ATI && glConfig.driverClass != glDriverClass_t::OPENGL3;
    glConfig.hardwareClass = oldAti ? glHardwareClass_t::R300 : glHardwareClass_t::GENERIC;
    ReportClass("Detected", "driver", DRIVER_CLASSES, glConfig.driverClass);
    ReportClass("Detected", "hardware", HARDWARE_CLASSES, glConfig.hardwareClass);

    ForceClass(r_glForceDriver.Get(), "driver", DRIVER_CLASSES, glConfig.driverClass);
    ForceClass(r_glForceHardware.Get(), "hardware", HARDWARE_CLASSES, glConfig.hardwareClass);
}

} // namespace

bool GLimp_Init() {
    // Latched before anything else, since choosing the mode and the classes reads these settings.
    R_LatchSettings(LatchPoint::GL_START);
    Cmd_AddCommand("minimize", GLimp_Minimize);
    GLimp_SetDriverEnvironment();
    if (!SetVideoMode()) {
        GLimp_StopVideo();
        return false;
    }

    IdentifyVendors();
    GLimp_ReadExtensionList();
    Classify();
    GLimp_InitExtensions();

    if (glConfig2.glCoreProfile) {
        vertexArrayObject = GL::VertexArray::Create();
        glBindVertexArray(vertexArrayObject.Get());
    }
    // The size of a light tile as a fraction of the window: at 1920 x 1080 about 0.0083 by 0.0148.
    // It depends on the window size, so it can be computed only once the mode is set.
    glState.tileStep = LIGHT_TILE_SIZE / Vec2(glConfig.windowWidth, glConfig.windowHeight);
    GL_CheckErrors();

    // The input hooks are optional. They are called last because they need the finished window.
    if (ri.IN_Init)
        ri.IN_Init(GLimp_Window());
    return true;
}

void GLimp_Shutdown() {
    glconfigLog.Debug("Shutting down OpenGL subsystem");
    // Input stops while its window still exists, and the render thread ends before the context it
    // draws with is destroyed.
    if (ri.IN_Shutdown)
        ri.IN_Shutdown();
    if (GLimp_RenderThreadRunning()) {
        glconfigLog.Notice("Destroying renderer thread...");
        GLimp_ShutdownRenderThread();
    }

    // Must happen while the context is alive, as deleting a vertex array is a GL call. Being a
    // global, the object would otherwise outlive the context.
    vertexArrayObject.Reset();
    GLimp_DestroyWindowIfExists();
    GLimp_StopVideo();
    glConfig = {};
    glState = {};
}

/*
 * Brings up the window and its OpenGL context and later applies changed window settings to them.
 * GLimp_StartDriverAndSetMode starts SDL, then GLimp_SetMode chooses a size, finds out which
 * contexts work, opens the real window, records what the driver provided and loads the entry
 * points. The steps share glConfig and glConfig2, so each relies on what the earlier ones have
 * written there. The validated configurations are kept in static variables and outlive a restart.
 */
#include "engine/renderer/gl/video.h"

#include <SDL_video.h>

#include <cstdio>
#include <utility>

#include "common/errors.h"
#include "common/text.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/driver_limits.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/workarounds.h"
#include "engine/sys/window/display.h"
#include "engine/sys/window/log.h"
#include "engine/sys/window/swap_interval.h"
#include "engine/sys/window/window.h"

namespace {

constexpr std::string_view DRIVER_ADVICE =
    "You need a graphic card with drivers supporting\n"
    "at least OpenGL 3.2 or OpenGL 2.1 with\n"
    "ARB_half_float_vertex and EXT_framebuffer_object.";

Cvar::Cvar<std::string> r_availableModes("r_availableModes", "list of available resolutions", Cvar::READ_ONLY, "");

// Kept for the life of the process, so that a restart need not search again.
std::optional<glConfiguration> bestValidatedConfiguration;
// Filled by the same successful Validate call that sets bestValidatedConfiguration, so whenever
// this one has a value the other has one too.
std::optional<glConfiguration> extendedValidationResult;

// The window is closed before the error is raised, as control does not come back from there.
[[noreturn]] void FailTooOld(int major, int minor) {
    GLimp_DestroyWindowIfExists();
    Sys::Error("OpenGL %d.%d is too old.\n\n%s", major, minor, DRIVER_ADVICE);
}

const char* GlewVersion() {
    return reinterpret_cast<const char*>(glewGetString(GLEW_VERSION));
}

// Reads the leading number of the version string, so "2.1.0" counts as 2.
bool GlewSupportsCoreProfile() {
    return Str::Atoi(GlewVersion()) >= 2;
}

/// Starts SDL, picks the display, and says what the settings ask of the window apart from its mode.
WindowRequest StartDriver() {
    Cvar_Get("r_sdlDriver", "", Cvar::READ_ONLY);
    const cvar_t* allowResize = Cvar_Get("r_allowResize", "0", Cvar::LEGACY_LATCH);
    const cvar_t* centerWindow = Cvar_Get("r_centerWindow", "0", Cvar::NONE);
    cvar_t* displayIndex = Cvar_Get("r_displayIndex", "0", Cvar::NONE);

    // Video must be running before the displays can be counted for the range check below.
    Cvar_Set("r_sdlDriver", GLimp_StartVideo());
    // The index is brought into range before its first use. With two displays the highest index
    // allowed is 1.
    AssertCvarRange(displayIndex, 0, static_cast<float>(GLimp_CountDisplays() - 1), true);

    glconfigLog.Notice("Initializing OpenGL display");
    glconfigLog.Notice("Using GLEW version %s", GlewVersion());
    if (!GlewSupportsCoreProfile())
        glconfigLog.Warn("GLEW version < 2.0.0 doesn't support OpenGL core profiles.");

    const DesktopMode desktop = GLimp_ReadDesktopMode(displayIndex->intValue);
    // The desktop size kept here is what ChooseSize hands to GLimp_ModeSize, and the aspect is
    // what PublishDisplayModes lists modes for.
    glConfig.displayIndex = displayIndex->intValue;
    glConfig.displayAspect = desktop.aspect;
    glConfig.displayWidth = desktop.size.width;
    glConfig.displayHeight = desktop.size.height;

    return {.displayIndex = displayIndex->intValue,
            .centred = centerWindow->intValue != 0,
            .resizable = allowResize->intValue != 0,
            .allowSoftware = r_glAllowSoftware.Get() != 0,
            .debugContext = r_glDebugProfile.Get()};
}

// Yields nothing for a mode that has no size, which makes GLimp_SetMode fail before any window is
// touched.
std::optional<VideoSize> ChooseSize(int mode) {
    const std::optional<VideoSize> size = GLimp_ModeSize(mode, {r_customwidth.Get(), r_customheight.Get()},
                                                         {glConfig.displayWidth, glConfig.displayHeight});
    if (!size) {
        glconfigLog.Notice("Invalid mode %d", mode);
        return std::nullopt;
    }
    glconfigLog.Notice("...setting mode %d: %d×%d", mode, size->width, size->height);
    // The size in use is written back whatever the mode, so the custom size settings hold it
    // afterwards.
    r_customwidth.SetNow(std::to_string(size->width));
    r_customheight.SetNow(std::to_string(size->height));
    return size;
}

/// False when no window can be made. On success the last window stays open, to be reused.
bool Validate(const WindowRequest& request, bool extended) {
    glconfigLog.Debug("Validating best OpenGL context.");
    // The callback tells a window that could not be made from a context that was refused, because
    // the two end differently: without a window the mode merely fails and the caller may try
    // another, while no usable context at all is fatal.
    const ContextValidation result =
        ValidateContexts(extended, GlewSupportsCoreProfile(), [&request](const glConfiguration& candidate) {
            if (!GLimp_RecreateWindowWhenChange(request, candidate))
                return ContextTrial::NO_WINDOW;
            return GLimp_CreateContext() ? ContextTrial::CREATED : ContextTrial::REFUSED;
        });

    if (result.best) {
        // Both results are stored together. ValidateWhenNeeded counts on that when it reads the
        // best configuration after testing the extended result alone.
        bestValidatedConfiguration = result.best;
        extendedValidationResult = result.highest;
        return true;
    }
    if (result.noWindow)
        return false;

    if (bestValidatedConfiguration)
        FailTooOld(bestValidatedConfiguration->majorVersion, bestValidatedConfiguration->minorVersion);
    GLimp_DestroyWindowIfExists();
    Sys::Error("OpenGL is not available.\n\n%s", DRIVER_ADVICE);
}

// Does the costly search once for each kind of validation. After true, bestValidatedConfiguration
// has a value, which OpenWindow dereferences without asking.
bool ValidateWhenNeeded(const WindowRequest& request) {
    // An earlier success of either kind is enough here, so a restart opens no trial windows. A
    // failed search leaves nothing behind and is repeated at the next call.
    if (!r_glExtendedValidation.Get())
        return bestValidatedConfiguration || Validate(request, false);

    if (extendedValidationResult)
        glconfigLog.Debug("Previously best validated context: %s", ToString(*bestValidatedConfiguration));
    else if (!Validate(request, true))
        return false;
    glconfigLog.Notice("Highest available context: %s", ToString(*extendedValidationResult));
    return true;
}

/// Returns the configuration that worked.
std::optional<glConfiguration> OpenWindow(const WindowRequest& request) {
    const glConfiguration& best = *bestValidatedConfiguration;
    const ContextWishes wishes{r_glMajorVersion.Get(), r_glMinorVersion.Get(), r_glProfile.Get(), r_colorbits.Get()};
    const glConfiguration custom = ChooseCustomConfiguration(best, wishes, GlewSupportsCoreProfile());

    // A custom configuration equal to the best one is skipped, as the same attempt follows anyway.
    // If the custom one fails, the validated one is the fallback, and the return value tells the
    // later checks which of the two to compare with.
    if (custom != best && CreateWindowAndContext(request, "custom", custom))
        return custom;
    if (CreateWindowAndContext(request, "preferred", best))
        return best;
    return std::nullopt;
}

void CheckProfile(glProfile_t requested) {
    // Before OpenGL 3.2 the question itself is an error.
    const int mask = GL_GetInteger(GL_CONTEXT_PROFILE_MASK);
    // The error can be blamed on the query only if none was pending before, which is why
    // GLimp_SetMode calls GL_CheckErrors ahead of RecordContext. Asking also clears the error. A
    // context older than 3.2 therefore ends up as not core and is reported below as a
    // compatibility profile.
    glConfig2.glCoreProfile = glGetError() == GL_NO_ERROR && mask == GL_CONTEXT_CORE_PROFILE_BIT;

    const glProfile_t provided = glConfig2.glCoreProfile ? glProfile_t::CORE : glProfile_t::COMPATIBILITY;
    if (provided == requested) {
        glconfigLog.Debug("Provided OpenGL context uses %s profile.", ToString(provided));
    } else {
        glconfigLog.Warn("Provided OpenGL %s profile is not the same as requested %s profile.", ToString(provided),
                         ToString(requested));
    }
}

void CheckColorBits(int requested) {
    glConfig.colorBits = GLimp_ColorBits();
    if (glConfig.colorBits == requested) {
        glconfigLog.Debug("Provided OpenGL context uses %d-bit channel depth.", requested);
    } else {
        glconfigLog.Warn("Provided OpenGL %d-bit channel depth is not the same as requested %d-bit depth.",
                         glConfig.colorBits, requested);
    }
}

void CheckForwardCompatibility(glProfile_t requested) {
    // Cleared before the early return, since glConfig2 may still hold the answer for the context
    // of an earlier start.
    glConfig2.glForwardCompatible = false;
    if (requested != glProfile_t::CORE)
        return;
    // A driver may answer a core request with an older context, to which the question is an error.
    const int flags = GL_GetInteger(GL_CONTEXT_FLAGS);
    glConfig2.glForwardCompatible = glGetError() == GL_NO_ERROR && (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT);
    glconfigLog.Debug("Provided OpenGL core context is %sforward compatible.",
                      glConfig2.glForwardCompatible ? "" : "not ");
}

// A null answer from the driver becomes an empty field. One trailing newline is dropped, so that
// it does not break up the log lines or later comparisons.
void ReadString(std::span<char> field, GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    std::string_view view = text ? text : "";
    if (view.ends_with('\n'))
        view.remove_suffix(1);
    G_strncpyz(field, view);
}

void ReadIdentity() {
    ReadString(glConfig.glVendor, GL_VENDOR);
    ReadString(glConfig.glRenderer, GL_RENDERER);
    ReadString(glConfig.glVersion, GL_VERSION);
    glconfigLog.Notice("OpenGL vendor: %s", glConfig.glVendor);
    glconfigLog.Notice("OpenGL renderer: %s", glConfig.glRenderer);
    glconfigLog.Notice("OpenGL version: %s", glConfig.glVersion);

    // Zeroed first because sscanf leaves its targets alone when the text does not match. "4.6
    // (Core Profile) Mesa 24.1.0" gives 4 and 6; a string that does not begin with a number leaves
    // 0.0, which CheckVersion turns away as too old.
    glConfig2.glMajor = glConfig2.glMinor = 0;
    std::sscanf(glConfig.glVersion, "%4d.%4d", &glConfig2.glMajor, &glConfig2.glMinor);
}

void RecordContext(const glConfiguration& requested) {
    // Without an extended validation the highest version recorded is that of a default
    // glConfiguration.
    const glConfiguration highest = extendedValidationResult.value_or(glConfiguration{});
    glConfig2.glHighestMajor = highest.majorVersion;
    glConfig2.glHighestMinor = highest.minorVersion;
    glConfig2.glRequestedMajor = requested.majorVersion;
    glConfig2.glRequestedMinor = requested.minorVersion;

    CheckProfile(requested.profile);
    CheckColorBits(requested.colorBits);
    CheckForwardCompatibility(requested.profile);
    // The renderer string has to be in glConfig before GLimp_SetMode calls
    // IsSdlVideoRestartNeeded, which searches it for chip names.
    ReadIdentity();
}

// Replaces whatever the new window would show by a plain grey until the first frame. It runs
// before LoadEntryPoints, which is possible because these GL functions date from OpenGL 1.1 and
// are linked directly.
void ShowWindow() {
    constexpr float GREY = 0.08f;

    GLimp_ShowWindow();
    glClearColor(GREY, GREY, GREY, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Drawing to the front buffer needs no swap to become visible.
    if (!Str::IsIEqual(r_drawBuffer.Get(), "GL_FRONT"))
        GLimp_SwapBuffers();
}

void CheckVersion(const glConfiguration& requested) {
    // Pairs compare the major number first and the minor one only on a tie, so 4.0 is above 3.2
    // and 3.1 is below it.
    const std::pair provided{glConfig2.glMajor, glConfig2.glMinor};
    if (provided == std::pair{requested.majorVersion, requested.minorVersion}) {
        glconfigLog.Debug("Provided OpenGL %d.%d version.", provided.first, provided.second);
    } else {
        glconfigLog.Warn("Provided OpenGL %d.%d is not the same as requested %d.%d version", provided.first,
                         provided.second, requested.majorVersion, requested.minorVersion);
    }
    // A mismatch with the request gets a warning and no more; this floor is what decides whether
    // the engine can go on.
    if (provided < std::pair{2, 1})
        FailTooOld(provided.first, provided.second);

    // Versions 2.1 to 3.1 all take the older path, so a 3.1 context is logged as 2.x and classed
    // as INTEGRATED.
    const bool modern = provided >= std::pair{3, 2};
    glconfigLog.Notice("Using GL3 Renderer in OpenGL %d.x mode...", modern ? 3 : 2);
    glConfig.driverClass = modern ? glDriverClass_t::OPENGL3 : glDriverClass_t::INTEGRATED;
}

// Needs the new context to be current, as glewInit asks it for the functions. Entry points newer
// than OpenGL 1.1 can be called only after this.
void LoadEntryPoints(const glConfiguration& requested) {
    // A core profile need not list the extensions that it has absorbed, and their entry points are wanted all the same.
    glewExperimental = GL_TRUE;

    // A context that comes from EGL has no GLX display, which does not matter for the GL entry points.
    const GLenum result = glewInit();
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) {
        GLimp_DestroyWindowIfExists();
        Sys::Error("GLEW initialization failed: %s.\n\nEngine successfully created\n%s context,\nThis is a GLEW issue.",
                   reinterpret_cast<const char*>(glewGetErrorString(result)), ToString(requested));
    }
}

void PublishDisplayModes() {
    const std::string modes = GLimp_ListDisplayModes(GLimp_Window(), glConfig.displayAspect);
    // An empty list leaves the setting at its previous value. The setting is read-only for users,
    // hence the forced write.
    if (!modes.empty()) {
        glconfigLog.Notice("Available modes: '%s'", modes);
        Cvar::SetValueForce(r_availableModes.Name(), modes);
    }
}

// Takes the request by value, as it is completed on the way: the size is needed for validation,
// while `fullscreen` and `bordered` are filled in afterwards, so the trial windows use the
// defaults of those two fields.
SetModeResult GLimp_SetMode(WindowRequest request, int mode, bool fullscreen, bool bordered) {
    const std::optional<VideoSize> size = ChooseSize(mode);
    if (!size)
        return SetModeResult::FAILED;
    request.size = *size;
    if (!ValidateWhenNeeded(request))
        return SetModeResult::FAILED;

    request.fullscreen = fullscreen;
    request.bordered = bordered;
    const std::optional<glConfiguration> requested = OpenWindow(request);
    if (!requested)
        return SetModeResult::FAILED;

    // The interval belongs to the current context, so it can be set only once OpenWindow has made
    // one.
    SetSwapInterval(r_swapInterval.Get());
    // Takes the change mark off the setting, or GLimp_ApplyWindowSettings would apply the same
    // value again at the end of the first frame.
    r_swapInterval.TakeModifiedValue();
    GL_CheckErrors();
    RecordContext(*requested);
    // Asked after RecordContext, whose strings it needs, and before ShowWindow, so that a window
    // about to be given up is not shown.
    if (IsSdlVideoRestartNeeded())
        return SetModeResult::RESTART_VIDEO;

    ShowWindow();
    CheckVersion(*requested);
    LoadEntryPoints(*requested);
    PublishDisplayModes();
    // The window size is recorded at the very end, so an attempt that fails or asks for a restart
    // leaves the former values in place.
    glConfig.windowWidth = size->width;
    glConfig.windowHeight = size->height;
    return SetModeResult::SUCCESS;
}

} // namespace

// Any result but success closes the window, so the caller can start over from nothing. A wanted
// restart is no failure and gets no warning.
SetModeResult GLimp_StartDriverAndSetMode(int mode, bool fullscreen, bool bordered) {
    const SetModeResult result = GLimp_SetMode(StartDriver(), mode, fullscreen, bordered);
    if (result != SetModeResult::SUCCESS)
        GLimp_DestroyWindowIfExists();
    if (result == SetModeResult::FAILED)
        glconfigLog.Warn("GLimp: Could not set mode %d", mode);
    return result;
}

void SetSwapInterval(int interval) {
    // The render thread has to be done before the interval of the context is changed from here.
    GLimp_AwaitRenderThread();
    // The SDL function is passed along rather than called, so the negotiation can try further
    // intervals when the driver refuses the first.
    GLimp_NegotiateSwapInterval(interval, SDL_GL_SetSwapInterval);
}

// TakeModifiedValue yields a value only after a change and takes the mark away, so each change is
// acted on once and an ordinary frame does nothing here.
void GLimp_ApplyWindowSettings() {
    if (const std::optional<int> interval = r_swapInterval.TakeModifiedValue())
        SetSwapInterval(*interval);

    if (const std::optional<bool> fullscreen = r_fullscreen.TakeModifiedValue()) {
        // If the switch cannot be made on the open window, a restart is queued as a command. It
        // runs when the command buffer is next executed, not in the middle of this function.
        if (!GLimp_SetFullscreen(*fullscreen)) {
            Log::Warn("Trying vid_restart");
            Cmd::BufferCommandText("vid_restart");
        }
    }
    if (const std::optional<bool> noBorder = r_noBorder.TakeModifiedValue())
        GLimp_SetBordered(!*noBorder);
}

/*
 * Owns the single window and its OpenGL context, both kept in file-level variables.
 * CreateWindowAndContext is the usual way in: GLimp_RecreateWindowWhenChange reuses, adjusts or
 * replaces the window, then GLimp_CreateContext makes a fresh context on it. The window stays
 * hidden until GLimp_ShowWindow. GLimp_TakeContext and GLimp_ReleaseContext pass the context
 * between threads, and since a context belongs to the window it was made for, it is deleted before
 * the window goes.
 */
#include "engine/sys/window/window.h"

#include <SDL.h>

#include "common/errors.h"
#include "common/product.h"
#include "engine/sys/window/icon.h"
#include "engine/sys/window/log.h"

const Log::Logger glconfigLog("glconfig", "", Log::Level::NOTICE);

namespace {

// Not destroyed at exit, where the driver may be gone or another thread may hold the context, but for
// GLimp_DeleteContextForExit.
SDL_Window* window = nullptr;
SDL_GLContext glContext = nullptr;

// What the last successful GLimp_RecreateWindowWhenChange was asked for; the next call compares
// against it to decide what has to change.
WindowRequest currentRequest;
glConfiguration currentConfiguration;

// Clearing the handle allows repeated calls, as when GLimp_CreateContext runs right after the
// window was replaced.
void DeleteContext() {
    if (glContext)
        SDL_GL_DeleteContext(glContext);
    glContext = nullptr;
}

// SDL keeps these attributes globally and reads them when it creates a window and a context, so
// they must be set before SDL_CreateWindow.
void SetContextAttributes(const WindowRequest& request, const glConfiguration& configuration) {
    const bool core = configuration.profile == glProfile_t::CORE;

    // The acceleration and debug attributes below are set but not unset, so without this reset
    // they would carry over from an earlier request.
    SDL_GL_ResetAttributes();
    for (SDL_GLattr channel : {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE})
        SDL_GL_SetAttribute(channel, configuration.colorBits == 24 ? 8 : 4);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (!request.allowSoftware)
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, configuration.majorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, configuration.minorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    if (request.debugContext)
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
}

SDL_Rect WindowRect() {
    SDL_Rect rect;
    SDL_GetWindowPosition(window, &rect.x, &rect.y);
    SDL_GetWindowSize(window, &rect.w, &rect.h);
    return rect;
}

/// Replaces the window, if there is one.
bool GLimp_CreateWindow(const WindowRequest& request, const glConfiguration& configuration) {
    // A window's pixel format is fixed when it is made, so other attributes need a new window. If
    // creation then fails, no window is left at all.
    GLimp_DestroyWindowIfExists();
    SetContextAttributes(request, configuration);

    const int position = request.centred ? SDL_WINDOWPOS_CENTERED_DISPLAY(request.displayIndex)
                                         : SDL_WINDOWPOS_UNDEFINED_DISPLAY(request.displayIndex);
    // Hidden, so that windows made while trying out configurations do not flash up on the screen.
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | (request.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                         (request.fullscreen ? SDL_WINDOW_FULLSCREEN : 0) |
                         (request.bordered ? 0 : SDL_WINDOW_BORDERLESS);
    window = SDL_CreateWindow(PRODUCT_NAME.data(), position, position, request.size.width, request.size.height, flags);

    const std::string_view kind = request.fullscreen ? "fullscreen" : request.bordered ? "" : "borderless";
    const std::string_view blank = kind.empty() ? "" : " ";
    if (!window) {
        glconfigLog.Warn("SDL %d×%d %s%swindow not created", request.size.width, request.size.height, kind, blank);
        glconfigLog.Warn("SDL_CreateWindow failed: %s", SDL_GetError());
        return false;
    }

    // Read back from SDL, because the window system may grant another place or size than the one
    // requested.
    const SDL_Rect rect = WindowRect();
    glconfigLog.Debug("SDL %s%swindow created at %d,%d with %d×%d size", kind, blank, rect.x, rect.y, rect.w, rect.h);
    GLimp_SetWindowIcon(window);
    return true;
}

bool SwitchFullscreen(bool fullscreen) {
    return SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN : 0) == 0;
}

// Needs a current context, as glGetString returns null without one. GLimp_CreateContext calls it
// right after SDL has made the new context current.
bool ContextHasVersion() {
    constexpr unsigned GL_VERSION = 0x1F02;
    using GetString = const unsigned char* (*)(unsigned);

    // The loader of GL entry points starts only once the final context is chosen.
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    return getString && getString(GL_VERSION);
}

} // namespace

SDL_Window* GLimp_Window() {
    return window;
}

bool GLimp_RecreateWindowWhenChange(const WindowRequest& request, const glConfiguration& configuration) {
    // Fullscreen and border are not compared here, since the steps below can change them on an
    // open window.
    const bool reusable = window && request.size == currentRequest.size && configuration == currentConfiguration;
    if (!reusable && !GLimp_CreateWindow(request, configuration))
        return false;

    // The comparison is with the previous request, so this also runs for a window made just above;
    // the switch then asks for the state it already has.
    if (request.fullscreen != currentRequest.fullscreen) {
        const std::string_view kind = request.fullscreen ? "fullscreen" : "windowed";
        if (SwitchFullscreen(request.fullscreen))
            glconfigLog.Debug("SDL window set as %s.", kind);
        else if (GLimp_CreateWindow(request, configuration))
            glconfigLog.Debug("SDL window recreated as %s.", kind);
        else
            return false;
    }
    if (request.bordered != currentRequest.bordered) {
        GLimp_SetBordered(request.bordered);
        glconfigLog.Debug("SDL window set as %s.", request.bordered ? "bordered" : "borderless");
    }

    // Recorded only on success. After a failed creation `window` is null, which makes the next
    // call build a new one whatever these hold.
    currentRequest = request;
    currentConfiguration = configuration;
    return true;
}

bool GLimp_CreateContext() {
    // The old context goes first, so a failure leaves none behind.
    DeleteContext();
    glContext = SDL_GL_CreateContext(window);
    if (!glContext) {
        glconfigLog.WithoutSuppression().Debug("Invalid context: %s", ToString(currentConfiguration));
        return false;
    }
    // A context that exists but reports no version is fatal, unlike the refusal above, which
    // returns false and lets the caller try another configuration.
    if (!ContextHasVersion()) {
        Sys::Error(
            "SDL returned a broken OpenGL context.\n\n"
            "Please report the bug and tell us what is your operating system,\n"
            "OpenGL driver, graphic card, and if you built the game yourself.");
    }
    return true;
}

bool CreateWindowAndContext(const WindowRequest& request, std::string_view label,
                            const glConfiguration& configuration) {
    const std::string description = ToString(configuration);
    // Must come before the context: it provides the window, the attributes and the configuration
    // that GLimp_CreateContext names in its message.
    if (!GLimp_RecreateWindowWhenChange(request, configuration)) {
        glconfigLog.Warn("Failed to create window for %s context - %s", label, description);
        return false;
    }
    if (!GLimp_CreateContext()) {
        glconfigLog.Warn("Failed to initialize %s context - %s", label, description);
        glconfigLog.Warn("SDL_GL_CreateContext failed: %s", SDL_GetError());
        return false;
    }
    glconfigLog.Notice("Using %s context - %s", label, description);
    return true;
}

void GLimp_DestroyWindowIfExists() {
    // Runs even without a window, and before the window is destroyed, because the context refers
    // to it.
    DeleteContext();
    if (!window)
        return;

    const SDL_Rect rect = WindowRect();
    glconfigLog.Debug("Destroying %d×%d SDL window at %d,%d", rect.w, rect.h, rect.x, rect.y);
    SDL_DestroyWindow(window);
    window = nullptr;
}

// Judges by the red channel alone and needs a current context. A failed query leaves 0, which
// gives 16.
int GLimp_ColorBits() {
    int redBits = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &redBits);
    return redBits == 8 ? 24 : 16;
}

void GLimp_ShowWindow() {
    SDL_ShowWindow(window);
}

void GLimp_Minimize() {
    if (window)
        SDL_MinimizeWindow(window);
}

void GLimp_SetBordered(bool bordered) {
    SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
}

bool GLimp_SetFullscreen(bool fullscreen) {
    // Asks SDL for the window's real state instead of relying on `currentRequest`. If it already
    // matches, the result is true without a switch.
    const bool isFullscreen = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
    if (fullscreen == isFullscreen || SwitchFullscreen(fullscreen))
        return true;
    Log::Warn("SDL_SetWindowFullscreen failed: %s", SDL_GetError());
    return false;
}

void GLimp_TakeContext() {
    SDL_GL_MakeCurrent(window, glContext);
}

// To move the context to another thread, its holder calls this first and the other thread then
// calls GLimp_TakeContext.
void GLimp_ReleaseContext() {
    SDL_GL_MakeCurrent(window, nullptr);
}

void GLimp_DeleteContextForExit() {
    // SDL tracks the current context per thread, so a thread that does not hold this one leaves it
    // alone.
    if (!glContext || SDL_GL_GetCurrentContext() != glContext)
        return;
    glconfigLog.Debug("Deleting the GL context before the exit");
    // The driver's own threads may still be drawing what was sent last; the context and the display go once they are
    // done.
    using Finish = void (*)();
    // glFinish blocks until the commands sent so far are complete, and it needs the context
    // current, so it comes before the release and the deletion.
    if (const auto finish = reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish")))
        finish();
    SDL_GL_MakeCurrent(window, nullptr);
    DeleteContext();
}

void GLimp_SwapBuffers() {
    SDL_GL_SwapWindow(window);
}

/*
 * Wraps the parts of SDL's video subsystem that concern the driver and the displays.
 * GLimp_StartVideo has to run before the other functions, as they query the running subsystem.
 * Failures to start or to find a display go to Sys::Error, while an unreadable desktop or window
 * mode is only warned about and answered with a substitute.
 */
#include "engine/sys/window/display.h"

#include <dlfcn.h>
#include <link.h>

#include <SDL.h>

#include <vector>

#include "common/errors.h"
#include "engine/sys/window/log.h"

std::string GLimp_StartVideo() {
    // Asking SDL makes repeated calls possible: a later one skips the start and its messages and
    // just returns the driver's name.
    const bool starting = !SDL_WasInit(SDL_INIT_VIDEO);
    if (starting) {
        SDL_version version;
        SDL_GetVersion(&version);
        glconfigLog.Notice("SDL_Init( SDL_INIT_VIDEO )... ");
        glconfigLog.Notice("Using SDL version %u.%u.%u", int{version.major}, int{version.minor}, int{version.patch});

        // The engine has a thread of its own for signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            Sys::Error("SDL_Init( SDL_INIT_VIDEO ) failed: %s", SDL_GetError());
    }

    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        Sys::Error("No video driver initialized\n");
    if (starting)
        glconfigLog.Notice("SDL using driver \"%s\"", driver);
    return driver;
}

void GLimp_StopVideo() {
#ifdef __SANITIZE_ADDRESS__
    // What the software driver's globals point to would count as leaked once it is unloaded, so keep it loaded.
    dl_iterate_phdr(
        [](dl_phdr_info* library, size_t, void*) {
            // RTLD_NOLOAD loads nothing new, but it adds a reference to a library that is already
            // present, so the driver's own dlclose does not unload it.
            std::string_view name = library->dlpi_name;
            if (name.ends_with("_dri.so") || name.find("libgallium") != name.npos)
                dlopen(library->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
            // Zero tells dl_iterate_phdr to go on to the next library.
            return 0;
        },
        nullptr);
#endif
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int GLimp_CountDisplays() {
    const int count = SDL_GetNumVideoDisplays();
    if (count < 1)
        Sys::Error("SDL_GetNumVideoDisplays failed: %s\n", SDL_GetError());
    return count;
}

DesktopMode GLimp_ReadDesktopMode(int displayIndex) {
    constexpr float ASSUMED_ASPECT = 1.333f;

    SDL_DisplayMode mode;
    // A height below 1 counts as failure too, because the aspect divides by it. The size then
    // stays 0x0, which GLimp_ModeSize replaces by its fallback mode.
    if (SDL_GetDesktopDisplayMode(displayIndex, &mode) != 0 || mode.h < 1) {
        glconfigLog.Warn("Cannot determine display aspect, assuming %.3f: %s", ASSUMED_ASPECT, SDL_GetError());
        return {{}, ASSUMED_ASPECT};
    }
    const float aspect = static_cast<float>(mode.w) / static_cast<float>(mode.h);
    glconfigLog.Notice("Display aspect: %.3f", aspect);
    return {{mode.w, mode.h}, aspect};
}

std::string GLimp_ListDisplayModes(SDL_Window* window, float displayAspect) {
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode windowMode;
    if (display < 0 || SDL_GetWindowDisplayMode(window, &windowMode) != 0) {
        glconfigLog.Warn("Couldn't get window display mode: %s", SDL_GetError());
        return {};
    }

    std::vector<VideoSize> sizes;
    // A failed count is negative, so the loop does not run and the list comes out empty.
    for (int i = 0; i < SDL_GetNumDisplayModes(display); i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0)
            continue;
        if (mode.w == 0 || mode.h == 0) {
            glconfigLog.Notice("Display supports any resolution");
            return {};
        }
        // SDL lists a size once for each format and refresh rate; matching both to the window's
        // mode drops those repeats.
        if (mode.format == windowMode.format && mode.refresh_rate == windowMode.refresh_rate)
            sizes.push_back({mode.w, mode.h});
    }
    return GLimp_FormatModes(sizes, displayAspect);
}

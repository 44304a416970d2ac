/*
 * Starts and stops input on one SDL window and owns the pointer mode. IN_Init stores the window,
 * applies the free cursor, sets the window-state cvars, opens the joystick and then runs the
 * bindings that waited for video. Mode requests go through IN_SetMouseMode, which checks them
 * against in_nograb, the valid range and the window's state before ApplyMouseMode touches SDL.
 * IN_Shutdown undoes this while the window still exists. QueueKeyEvent turns plain key numbers,
 * such as those from the joystick code, into engine events.
 */
#include "engine/sys/input/input.h"

#include <memory>

#include "common/errors.h"
#include "common/utf8.h"
#include "engine/core/clock.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar.h"
#include "engine/core/legacy_cvar.h"
#include "engine/core/log.h"
#include "engine/sys/input/bindings.h"
#include "engine/sys/input/events.h"
#include "engine/sys/input/joystick.h"
#include "engine/sys/input/sdl_keys.h"

bool dropInput;
bool in_focus;

namespace {

Cvar::Cvar<bool> in_nograb("in_nograb", "never grab the pointer: a request for mode 0 becomes mode 2", Cvar::NONE,
                           false);

const Log::Logger mouseLog("client.mouse", "", Log::Level::WARNING);

SDL_Window* window;
MouseMode mouseMode = MouseMode::FREE_CURSOR;
/// Whether a mode was applied since the last IN_Shutdown.
bool mouseModeApplied;

bool VideoIsUp() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

void Queue(std::unique_ptr<Sys::EventBase> event) {
    Com_QueueEvent(std::move(event));
}

// Freeing the cursor needs just video and a window, so that it still works once focus is lost; the
// other modes also need the window focused and not minimized.
bool ModeAllowedNow(MouseMode mode) {
    if (!VideoIsUp() || !window)
        return false;
    if (mode == MouseMode::FREE_CURSOR)
        return true;
    const Uint32 flags = SDL_GetWindowFlags(window);
    return (flags & SDL_WINDOW_INPUT_FOCUS) && !(flags & SDL_WINDOW_MINIMIZED);
}

void ApplyMouseMode(MouseMode mode) {
    mouseLog.Verbose("Mouse mode: changing to %d", static_cast<int>(mode));
    mouseModeApplied = true;
    const bool relative = mode == MouseMode::RELATIVE;
    SDL_ShowCursor(mode == MouseMode::FREE_CURSOR ? SDL_ENABLE : SDL_DISABLE);
    SDL_SetWindowGrab(window, relative ? SDL_TRUE : SDL_FALSE);
    SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
    // mouseMode still holds the previous mode here, so it may be updated only after this test. On
    // leaving relative mode the pointer goes to the window's centre, 640, 360 in a window of 1280
    // by 720.
    if (mouseMode == MouseMode::RELATIVE) {
        int width, height;
        SDL_GetWindowSize(window, &width, &height);
        SDL_WarpMouseInWindow(window, width / 2, height / 2);
    }
    mouseMode = mode;
}

void SetWindowStateCvars() {
    const Uint32 flags = SDL_GetWindowFlags(window);
    Cvar_Set("com_unfocused", flags & SDL_WINDOW_INPUT_FOCUS ? "0" : "1");
    Cvar_Set("com_minimized", flags & SDL_WINDOW_MINIMIZED ? "1" : "0");
}

} // namespace

void IN_SetMouseMode(MouseMode requested) {
    const MouseMode mode = requested == MouseMode::RELATIVE && in_nograb.Get() ? MouseMode::FREE_CURSOR : requested;
    const int number = static_cast<int>(mode);
    // Comparing the mode is not enough: after IN_Shutdown mouseMode is usually FREE_CURSOR
    // already, and the cleared mouseModeApplied is what makes the next IN_Init apply it to the new
    // window.
    if (mode == mouseMode && mouseModeApplied) {
        mouseLog.Debug("Mouse mode: already in mode %d", number);
    } else if (number < 0 || number > 2) {
        mouseLog.Warn("Invalid mouse mode requested");
        mouseLog.Debug("Mouse mode: mode %d not allowed now", number);
    } else if (!ModeAllowedNow(mode)) {
        mouseLog.Debug("Mouse mode: mode %d not allowed now", number);
    } else {
        ApplyMouseMode(mode);
    }
    SDL_PumpEvents();
}

MouseMode IN_MouseMode() {
    return mouseMode;
}

void IN_Init(SDL_Window* newWindow) {
    if (!VideoIsUp())
        Sys::Error("IN_Init called before SDL_Init( SDL_INIT_VIDEO )");
    window = newWindow;
    Log::Debug("------- Input Initialization -------");
    SDL_StartTextInput();
    IN_SetMouseMode(MouseMode::FREE_CURSOR);
    SetWindowStateCvars();
    IN_InitJoystick();
    // Key names can be read now, so the bindings of the configuration files apply before anything reads them.
    Keyboard::RunDeferredBinds();
}

void IN_Shutdown() {
    SDL_StopTextInput();
    // Has to come before window is cleared, since ModeAllowedNow refuses every mode without one.
    IN_SetMouseMode(MouseMode::FREE_CURSOR);
    mouseModeApplied = false;
    IN_ShutdownJoystick();
    window = nullptr;
}

void IN_Restart() {
    IN_ShutdownJoystick();
    // Without a window there is nothing to start input on.
    if (window)
        IN_Init(window);
}

void QueueKeyEvent(keyNum_t key, bool down) {
    const Keyboard::Key number = Keyboard::Key::FromKeynum(key);
    if (number.IsValid())
        Queue(std::make_unique<Sys::KeyEvent>(number, Keyboard::Key(), down, false, Sys::Milliseconds()));
}

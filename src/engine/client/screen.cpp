/*
 * Composes a client frame between the renderer's BeginFrame and EndFrame: first black behind a
 * wide window, then the game view, then cgame's second pass, and the console last, on top. Drawing
 * needs SCR_Init to have run and cgame to be active, and a depth counter turns a nested call into
 * one that does nothing.
 */
#include "engine/client/screen.h"

#include "abi/client_state.h"
#include "common/errors.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/re.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_command.h"

namespace {

bool scr_initialized = false;
/// Raised while a frame is drawn, so that a call from inside it, through cgame, draws nothing.
int drawDepth = 0;

// Counts down on every way out of SCR_UpdateScreen, also when a drop is thrown through it; a depth
// left above 0 would stop all later frames.
class DepthGuard {
public:
    DepthGuard() { drawDepth++; }
    ~DepthGuard() { drawDepth--; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

/// Outside a game, cgame draws in a 4:3 area: the rest of a wider window is black.
void FillWiderWindow() {
    const int width = cls.glconfig.windowWidth, height = cls.glconfig.windowHeight;
    // Cross-multiplied, this compares width / height with 640 / 480: 1920x1080 gives 921600 >
    // 691200 and is filled, 1024x768 gives 491520 on both sides and is not.
    if (cls.state == ConnectionState::ACTIVE || width * 480 <= height * 640)
        return;
    re.SetColor(Color::Black);
    re.StretchPic(0, 0, static_cast<float>(width), static_cast<float>(height), 0, 0, 0, 0, cls.whiteShader);
    re.SetColor(Color::White);
}

void DrawScreenField() {
    switch (cls.state) {
    case ConnectionState::DISCONNECTED:
    case ConnectionState::CONNECTING:
    case ConnectionState::CHALLENGING:
    case ConnectionState::CONNECTED:
    case ConnectionState::DOWNLOADING: break;
    case ConnectionState::LOADING:
    case ConnectionState::PRIMED:
    case ConnectionState::ACTIVE: CL_CGameRendering(); break;
    default: Sys::Error("SCR_DrawScreenField: bad cls.state");
    }
}

} // namespace

void SCR_Init() {
    Cmd_AddCommand("updatescreen", SCR_UpdateScreen);
    scr_initialized = true;
}

void SCR_Shutdown() {
    Cmd_RemoveCommand("updatescreen");
    scr_initialized = false;
}

void SCR_UpdateScreen() {
    if (!scr_initialized || drawDepth > 0 || !cgvm.IsActive())
        return;
    const DepthGuard guard;

    re.BeginFrame();
    FillWiderWindow();
    DrawScreenField();
    cgvm.CGameRocketFrame();
    // A closed console is still drawn while a part of it is open.
    if (consoleState.isOpened || consoleState.openFraction > 0)
        Con_DrawConsole();
    if (com_speeds && com_speeds->intValue)
        re.EndFrame(&time_frontend, &time_backend);
    else
        re.EndFrame(nullptr, nullptr);
}

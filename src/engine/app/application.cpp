/*
 * Gives an application its default behaviour: measuring the frame rate, which a command prints,
 * and reporting unknown commands.
 */
#include "engine/app/application.h"

#include "engine/app/frame_timing.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"

namespace Application {
namespace {

const Cmd::FunctionCmd showFpsCmd("showfps", Cmd::FLAG_NONE, "prints engine frame rate",
                                  [](const Cmd::Args&) { Cmd::Print("FPS: %.1f", GetApp().smoothedFps); });

} // namespace

void Application::Frame() {
    // One clock reading both ends this frame and starts the next, so no time falls between them.
    const int now = Sys::Milliseconds();
    smoothedFps = SmoothFps(smoothedFps, now - lastFrameMs);
    lastFrameMs = now;
}

void Application::OnUnhandledCommand(const Cmd::Args& args) {
    Cmd::ReportUnknownCommand(args);
}

} // namespace Application

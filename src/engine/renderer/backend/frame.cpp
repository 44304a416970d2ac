/*
 * Runs a frame from the main thread's side: RE_BeginFrame applies changed settings and opens the
 * command list, later calls append to it, and RE_EndFrame adds the swap and posts the list as a
 * job. The job may run on a render thread, so the code waits for the job before it reads the back
 * end's counters or makes GL calls of its own. The list can also be issued in mid-frame, through
 * the hook that R_InitBackEnd installs.
 */
#include "engine/renderer/backend/frame.h"

#include "common/scope_exit.h"
#include "common/text.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/bot_debug_draw.h"
#include "engine/renderer/backend/execute.h"
#include "engine/renderer/backend/flares.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/speeds.h"
#include "engine/renderer/backend/start_buffers.h"
#include "engine/renderer/backend/view.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/gl/video.h"
#include "engine/renderer/image/sampling.h"
#include "engine/renderer/image/video.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/render_view.h"
#include "engine/renderer/scene/tr.h"

namespace {

/// Keeps a list from being issued again by something that one of its commands calls.
thread_local bool executing = false;

/// Leaves the list empty, even if a command drops.
void RB_ExecuteRenderCommands(CommandList& list) {
    GLimp_LogComment("--- RB_ExecuteRenderCommands ---\n");
    const ScopedValue guard(executing, true);
    // Declared after the guard and so destroyed before it: the list is emptied while `executing`
    // is still true.
    const ScopeExit empty([&] { list.Clear(); });
    const int start = Sys::Milliseconds();
    if (RB_StartWorldMaterialFrame)
        RB_StartWorldMaterialFrame();
    list.ForEach([](const auto& command) { RB_Execute(command); });
    backEnd.pc.msec = Sys::Milliseconds() - start;
}

/// Waits for the list before, after which the back end's state can be read.
void WaitForBackEnd() {
    if (GLimp_RenderThreadRunning() && r_showSmp.Get())
        Log::Notice(GLimp_RenderThreadBusy() ? "R" : ".");
    GLimp_WaitForRenderThread();
}

// The job holds a reference to the list, not a copy, so the list must stay untouched until the job
// is done. With r_skipBackEnd on, the commands are dropped undrawn.
void R_IssueRenderCommands() {
    CommandList& list = R_CommandList();
    if (r_skipBackEnd.Get())
        list.Clear();
    else
        GLimp_PostRenderJob([&list] { RB_ExecuteRenderCommands(list); });
}

/// For GLimp_AwaitRenderThread, which then waits for the list, so that the frame can go on filling it.
void IssueMidFrame() {
    // A command that itself awaits the render thread arrives here with `executing` set; without
    // that test the list would be issued again from inside its own run.
    if (tr.registered && !executing && R_CommandList().Size() > 0) {
        WaitForBackEnd();
        R_IssueRenderCommands();
    }
}

void SetUpOverdrawCount() {
    // The change flag is taken even while counting is on, so that switching off later is seen as
    // one change and disables the stencil test once.
    const bool changed = r_measureOverdraw.TakeModified();
    if (r_measureOverdraw.Get()) {
        GLimp_AwaitRenderThread();
        glEnable(GL_STENCIL_TEST);
        glStencilMask(~0u);
        GL_ClearStencil(0);
        glStencilFunc(GL_ALWAYS, 0, ~0u);
        // Fragments that fail the depth test count as well as those that pass: three layers over a
        // pixel raise its stencil value by 3, whatever their order.
        glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
    } else if (changed) {
        GLimp_AwaitRenderThread();
        glDisable(GL_STENCIL_TEST);
    }
}

} // namespace

void RE_BeginFrame() {
    if (!tr.registered)
        return;
    // Only the thread that holds the context can leave a marker.
    if (!GLimp_RenderThreadRunning())
        GLimp_LogComment("--- RE_BeginFrame ---\n");

    tr.frameCount++;
    tr.frameSceneNum = 0;
    tr.viewNum = 0;

    SetUpOverdrawCount();
    if (r_textureMode.TakeModified()) {
        GLimp_AwaitRenderThread();
        GL_TextureMode(r_textureMode.Get());
    }
    if (r_checkGLErrors.Get() > 0) {
        GLimp_AwaitRenderThread();
        GL_CheckErrors_(__FILE__, __LINE__);
    }

    const GLenum buffer = Str::IsIEqual(r_drawBuffer.Get(), "GL_FRONT") ? GL_FRONT : GL_BACK;
    R_CommandList().Add(DrawBufferCommand{buffer});
}

void RE_EndFrame(int* frontEndMsec, int* backEndMsec) {
    if (!tr.registered)
        return;

    GLimp_ApplyWindowSettings();
    R_CommandList().Add(SwapBuffersCommand{});

    // The counters belong to the back end until its last list is done, so they are read and
    // reported between this wait and the next issue.
    WaitForBackEnd();
    const int msecBefore = backEnd.pc.msec;
    R_PerformanceCounters();
    R_IssueRenderCommands();
    R_ToggleSmpFrame();

    if (frontEndMsec)
        *frontEndMsec = tr.frontEndMsec;
    // With a render thread the list just posted may still be running, so the time saved before
    // posting is returned; without one the job has already finished.
    if (backEndMsec)
        *backEndMsec = GLimp_RenderThreadRunning() ? msecBefore : backEnd.pc.msec;
    tr.frontEndMsec = 0;
}

void RE_Finish() {
    Log::Notice("RE_Finish");
    if (tr.registered)
        R_CommandList().Add(RenderFinishCommand{});
}

void RE_TakeVideoFrame(int width, int height, bool motionJpeg) {
    if (tr.registered && width > 0 && height > 0)
        R_CommandList().Add(VideoFrameCommand{width, height, motionJpeg});
}

void R_InitBackEnd() {
    backEnd = {};
    R_InitFrameData();
    R_InitFBOs();
    R_InitVBOs();
    RB_InitVisTestQueries();
    R_ClearFlares();
    GLimp_SetCommandIssuer(IssueMidFrame);
    R_VideoClock = [] { return backEnd.refdef.time; };
    r_debugSurfaceDrawer = R_DrawBotDebug;
}

void R_ShutdownBackEnd() {
    // The hook goes first, so that no list can be issued while the buffers and targets it would
    // draw with are being released.
    GLimp_SetCommandIssuer(nullptr);
    RB_ShutdownVisTestQueries();
    R_ShutdownVBOs();
    R_ShutdownFBOs();
}

#pragma once

#include <functional>

// With r_smp on, command lists run on a second thread while the main thread builds the next one. The GL context
// goes with the list: the main thread gives it up when it posts, and takes it back in GLimp_AwaitRenderThread.
// Everything here is for the main thread.

/// Executes one command list.
using RenderJob = std::function<void()>;

/// Starts the render thread and sets glConfig.smpRunning. After a failure the renderer runs without one.
void GLimp_SpawnRenderThread();

/// Lets the render thread finish its list, then ends it. The main thread holds the context afterwards.
void GLimp_ShutdownRenderThread();

/// Whether a render thread runs. Ask this, not r_smp, which may have changed since the window was opened.
bool GLimp_RenderThreadRunning();

/// Whether the render thread is executing a list at this instant. Good for statistics only.
bool GLimp_RenderThreadBusy();

/// Waits until the last posted list has run, and leaves the context where it is.
void GLimp_WaitForRenderThread();

/// Hands a list to the render thread once the one before has run. Without a render thread, runs it here.
void GLimp_PostRenderJob(RenderJob job);

/// Issues the commands queued so far, waits for them and takes the context. Every GL call on the main thread
/// outside a command list comes after this. It may be called at any time, also before the renderer has started.
void GLimp_AwaitRenderThread();

/// Sets how GLimp_AwaitRenderThread issues the queued commands; null while there can be none.
void GLimp_SetCommandIssuer(void (*issue)());

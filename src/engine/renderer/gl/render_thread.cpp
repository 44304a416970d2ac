#include "engine/renderer/gl/render_thread.h"

#include <SDL_error.h>
#include <SDL_thread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>

#include "common/errors.h"
#include "engine/renderer/gl/config.h"
#include "engine/sys/window/log.h"
#include "engine/sys/window/window.h"

namespace {

/// A fatal error in a command list shuts the renderer down from the render thread, which must not wait for itself.
/// Aligned, as the program's thread-local block then is: mold 1.10 may otherwise start that block, and with it the
/// range that turns read-only after relocation, at an odd address, where the loader can refuse the program and the
/// leak checker fails.
alignas(16) thread_local bool onRenderThread = false;

/// An exception, such as that of a program built on first use, ends as it would on the main thread.
void Execute(const RenderJob& job) {
    try {
        job();
    } catch (const std::exception& exception) {
        Sys::Error("Unhandled exception (%s): %s", typeid(exception).name(), exception.what());
    }
}

/// The thread and its mailbox of one list.
class RenderThread {
public:
    RenderThread() : thread_(SDL_CreateThread(GLimp_RenderThreadWrapper, "render thread", this)) {}

    ~RenderThread() {
        if (onRenderThread)
            return;
        {
            const std::lock_guard lock(smpMutex_);
            stopping_ = true;
        }
        renderCommandsEvent_.notify_one();
        SDL_WaitThread(thread_, nullptr);
    }

    bool Started() const { return thread_ != nullptr; }
    bool Busy() const { return renderThreadActive_; }

    void WaitUntilIdle() {
        std::unique_lock lock(smpMutex_);
        renderCompletedEvent_.wait(lock, [this] { return !smpData_; });
    }

    /// The thread must be idle.
    void Post(RenderJob job) {
        const std::lock_guard lock(smpMutex_);
        smpData_ = std::move(job);
        renderCommandsEvent_.notify_one();
    }

private:
    static int GLimp_RenderThreadWrapper(void* self) {
        onRenderThread = true;
        glconfigLog.Notice("Render thread starting");
        while (static_cast<RenderThread*>(self)->ExecuteNext()) {
        }
        glconfigLog.Notice("Render thread terminating");
        return 0;
    }

    /// Waits for the next list; null once told to stop. The mailbox is emptied only after its list has run, and a
    /// stop is seen only when it is empty, so neither a post nor a stop can be lost.
    const RenderJob* GLimp_RendererSleep() {
        std::unique_lock lock(smpMutex_);
        renderCommandsEvent_.wait(lock, [this] { return smpData_ || stopping_; });
        return smpData_ ? &smpData_ : nullptr;
    }

    bool ExecuteNext() {
        const RenderJob* job = GLimp_RendererSleep();
        if (!job)
            return false;

        renderThreadActive_ = true;
        GLimp_TakeContext();
        Execute(*job);
        GLimp_ReleaseContext();
        renderThreadActive_ = false;

        const std::lock_guard lock(smpMutex_);
        smpData_ = nullptr;
        renderCompletedEvent_.notify_one();
        return true;
    }

    std::mutex smpMutex_;
    std::condition_variable renderCommandsEvent_;
    std::condition_variable renderCompletedEvent_;
    RenderJob smpData_;
    bool stopping_ = false;
    std::atomic<bool> renderThreadActive_ = false;
    SDL_Thread* thread_; ///< Last, since it starts to use the rest at once.
};

std::unique_ptr<RenderThread> renderThread;
void (*issueCommands)() = nullptr;

} // namespace

void GLimp_SpawnRenderThread() {
    static bool warned = false;

    Log::Notice("Trying SMP acceleration...");
    if (!std::exchange(warned, true))
        glconfigLog.Warn("You enable r_smp at your own risk!");
    if (renderThread) {
        glconfigLog.Notice("Already a render thread? Trying to clean it up...");
        GLimp_ShutdownRenderThread();
    }

    auto thread = std::make_unique<RenderThread>();
    if (!thread->Started()) {
        glconfigLog.Notice("SDL_CreateThread() returned %s", SDL_GetError());
        Log::Notice("...failed.");
        return;
    }
    renderThread = std::move(thread);
    glConfig.smpRunning = true;
    Log::Notice("...succeeded.");
}

void GLimp_ShutdownRenderThread() {
    if (!renderThread || onRenderThread)
        return;
    renderThread->WaitUntilIdle();
    renderThread.reset();
    glConfig.smpRunning = false;
    GLimp_TakeContext();
}

bool GLimp_RenderThreadRunning() {
    return glConfig.smpRunning;
}

bool GLimp_RenderThreadBusy() {
    return renderThread && renderThread->Busy();
}

void GLimp_WaitForRenderThread() {
    if (renderThread)
        renderThread->WaitUntilIdle();
}

void GLimp_PostRenderJob(RenderJob job) {
    if (!renderThread) {
        job();
        return;
    }
    renderThread->WaitUntilIdle();
    GLimp_ReleaseContext();
    renderThread->Post(std::move(job));
}

void GLimp_AwaitRenderThread() {
    if (onRenderThread)
        return;
    if (issueCommands)
        issueCommands();
    if (renderThread) {
        renderThread->WaitUntilIdle();
        GLimp_TakeContext();
    }
}

void GLimp_SetCommandIssuer(void (*issue)()) {
    issueCommands = issue;
}

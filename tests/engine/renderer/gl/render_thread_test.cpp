/*
 * Exercises the handing of jobs and of the OpenGL context between the main thread and the render
 * thread, and the life of that thread across restarts. The context is current on one thread at a
 * time, so the main thread has to wait for the render thread before it makes OpenGL calls of its
 * own.
 */
#include "engine/renderer/gl/render_thread.h"

#include <SDL_video.h>
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/driver_limits.h"
#include "engine/sys/window/window.h"
#include "support/own_process.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::RendererHost;

const RendererHost::Options SMP = {.settings = {{"r_smp", "1"}}};

TEST(RenderThread, TheContextTravelsWithEachList) {
    RendererHost host(SMP);
    // The latches hold the job in the middle of its work, so the main thread looks while it is
    // certainly running.
    std::latch started(1), release(1);
    GLimp_PostRenderJob([&] {
        glClearStencil(1);
        started.count_down();
        release.wait();
    });
    started.wait();
    EXPECT_TRUE(GLimp_RenderThreadBusy());
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    release.count_down();

    // Each list builds on the one before, and now and then the main thread takes a turn.
    const auto increment = [] { glClearStencil(GL_GetInteger(GL_STENCIL_CLEAR_VALUE) + 1); };
    // The clear value starts at 1 and each of the 99 rounds adds one, on either thread, so 100 at
    // the end means that none was lost or overtaken.
    for (int i = 1; i < 100; i++) {
        if (i % 7 == 0) {
            GLimp_AwaitRenderThread();
            increment();
        } else {
            GLimp_PostRenderJob([&] {
                increment();
                GLimp_SwapBuffers();
            });
        }
    }
    GLimp_AwaitRenderThread();
    EXPECT_FALSE(GLimp_RenderThreadBusy());
    EXPECT_EQ(GL_GetInteger(GL_STENCIL_CLEAR_VALUE), 100);
}

// The warning comes once in a process, with its first spawn.
TEST(RenderThread, NoPostOrStopIsLostRightAfterTheSpawn) {
    Testing::InOwnProcess([] {
        RendererHost host;
        int executed = 0;
        // Odd rounds stop the thread right after a post, and those 200 jobs must still run; even
        // rounds stop it with nothing posted.
        for (int i = 0; i < 400; i++) {
            GLimp_SpawnRenderThread();
            if (i % 2)
                GLimp_PostRenderJob([&] { executed++; });
            GLimp_ShutdownRenderThread();
        }
        EXPECT_EQ(executed, 200);
        EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
        EXPECT_EQ(host.Log().Count("at your own risk"), 1);
    });
}

TEST(RenderThread, FiftyRestartsEndCleanly) {
    RendererHost host(SMP);
    int executed = 0;
    for (int i = 1; i <= 50; i++) {
        GLimp_PostRenderJob([&] {
            GLimp_SwapBuffers();
            executed++;
        });
        // Every fifth restart makes a new window and with it a new thread: ten of them and the
        // first start give the 11 counted below. Each restart must finish the posted job before it
        // returns.
        host.Restart({}, i % 5 == 0);
        ASSERT_EQ(executed, i);
    }
    host.Stop(true);
    EXPECT_EQ(host.Log().Count("Render thread starting"), 11);
    EXPECT_EQ(host.Log().Count("Render thread terminating"), 11);
}

TEST(RenderThread, LivesAsLongAsTheWindowWhateverTheSettingSays) {
    // Without a render thread the job runs on the calling thread, so the two ids are equal. The
    // wait must come before `where` is read.
    const auto runsElsewhere = [] {
        std::thread::id where;
        GLimp_PostRenderJob([&] { where = std::this_thread::get_id(); });
        GLimp_WaitForRenderThread();
        return where != std::this_thread::get_id();
    };
    RendererHost host(SMP);
    host.Restart({{"r_smp", "0"}});
    EXPECT_TRUE(GLimp_RenderThreadRunning());
    EXPECT_TRUE(runsElsewhere());

    // The new window takes up the 0 set before, and the 1 set afterwards comes too late for it.
    host.Restart({}, true);
    host.Restart({{"r_smp", "1"}});
    EXPECT_FALSE(GLimp_RenderThreadRunning());
    EXPECT_FALSE(runsElsewhere());
}

} // namespace

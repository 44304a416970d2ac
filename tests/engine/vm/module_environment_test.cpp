#include "engine/vm/module_environment.h"

#include <gmock/gmock.h>

#include "common/format.h"
#include "engine/core/cvar.h"
#include "support/core/log_capture.h"

namespace {

using VM::ModuleEnvironment;

// A module queues a bounded number of bytes in a frame; what is left out is counted in one line.
TEST(ModuleEnvironment, BoundsWhatAModuleQueuesAndReportsWhatItLeftOut) {
    ModuleEnvironment& module = ModuleEnvironment::Of("Queue");
    const Testing::LogCapture log;
    const std::string text(7999, ';');
    for (int i = 0; i < 10; i++)
        module.Queue(text, false, true);
    const size_t fits = ModuleEnvironment::MAX_BYTES_PER_FRAME / 8000;
    // An empty command for each separator.
    EXPECT_EQ(module.WaitingBytes(), fits * text.size());
    module.Flush();
    EXPECT_EQ(log.Text(), "");
    module.Flush(std::nullopt);
    EXPECT_EQ(log.Text(), Str::Format("^3Warn: Queue VM queued too many commands: %d texts, %d bytes in all, were left "
                                      "out, over the limit of 65536 bytes a frame and 262144 bytes waiting",
                                      10 - fits, (10 - fits) * 8000));
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(module.WaitingBytes(), 0u);
}

// What its commands print passes its log limiter.
TEST(ModuleEnvironment, PrintsThroughTheModulesLogLimiter) {
    ModuleEnvironment& module = ModuleEnvironment::Of("Print");
    const Testing::LogCapture log;
    for (int i = 0; i < 600; i++)
        module.Queue("echo printed", false, true);
    Cmd::ExecuteCommandBuffer();
    module.Flush(std::nullopt);
    EXPECT_EQ(log.Count("printed"), VM::LogLimiter::LINES_PER_SECOND);
    EXPECT_EQ(log.Count("Warn: Print VM logged too much: 100 lines"), 1) << log.Text();
}

// And so do the warnings of the changes it may not make, however many it tries.
TEST(ModuleEnvironment, WarnsOfWhatItMayNotChangeThroughItsLogLimiter) {
    const Cvar::Cvar<int> guarded("test.environment.guarded", "", Cvar::ENGINE_ONLY, 1);
    ModuleEnvironment& module = ModuleEnvironment::Of("Refused");
    const Testing::LogCapture log;
    for (int i = 0; i < 600; i++)
        Cmd::ExecuteCommand("set test.environment.guarded 2", false, &module);
    module.Flush(std::nullopt);
    EXPECT_EQ(guarded.Get(), 1);
    EXPECT_EQ(log.Count("Refused VM may not change test.environment.guarded: "), VM::LogLimiter::LINES_PER_SECOND);
    EXPECT_EQ(log.Count("Warn: Refused VM logged too much: 100 lines"), 1) << log.Text();
}

} // namespace

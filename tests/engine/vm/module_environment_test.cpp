#include "engine/vm/module_environment.h"

#include <gmock/gmock.h>

#include "common/format.h"
#include "engine/core/command.h"
#include "engine/core/cvar.h"
#include "engine/core/cvar_record.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/delay.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"

using Testing::LogCapture;

namespace {

using VM::ModuleEnvironment;

// A module queues a bounded number of bytes in a frame; what is left out is counted in one line.
TEST(ModuleEnvironment, BoundsWhatAModuleQueuesAndReportsWhatItLeftOut) {
    ModuleEnvironment module(Trust::Maker::SGAME);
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
    EXPECT_EQ(log.Text(), Str::Format("^3Warn: SGame VM queued too many commands: %d texts, %d bytes in all, were left "
                                      "out, over the limit of 65536 bytes a frame and 262144 bytes waiting",
                                      10 - fits, (10 - fits) * 8000));
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(module.WaitingBytes(), 0u);
}

// What follows from its commands counts as what it queues, however fast a chain of them grows.
TEST(ModuleEnvironment, BoundsWhatFollowsFromItsCommands) {
    ModuleEnvironment module(Trust::Maker::SGAME);
    size_t runs = 0;
    const Cmd::FunctionCmd grow("test.grow", Cmd::FLAG_GAME, "", [&](const Cmd::Args&) {
        runs++;
        Cmd::ExecuteAfter("test.grow;test.grow", false);
    });
    const Testing::LogCapture log;
    Cmd::ExecuteCommand("test.grow", false, &module);
    Cmd::ExecuteCommandBuffer();
    module.Flush(std::nullopt);
    EXPECT_EQ(module.WaitingBytes(), 0u);
    // Every run but the first was queued, at ten bytes a command.
    EXPECT_LE(runs, 1 + ModuleEnvironment::MAX_BYTES_PER_FRAME / 10);
    EXPECT_GT(runs, ModuleEnvironment::MAX_BYTES_PER_FRAME / 20);
    EXPECT_EQ(log.Count("SGame VM queued too many commands: "), 1) << log.Text().substr(0, 500);
    EXPECT_FALSE(log.Contains("Stopping a chain"));
}

// What its commands print passes its log limiter.
TEST(ModuleEnvironment, PrintsThroughTheModulesLogLimiter) {
    ModuleEnvironment module(Trust::Maker::SGAME);
    const Testing::LogCapture log;
    for (int i = 0; i < 600; i++)
        module.Queue("echo printed", false, true);
    Cmd::ExecuteCommandBuffer();
    module.Flush(std::nullopt);
    EXPECT_EQ(log.Count("printed"), VM::LogLimiter::LINES_PER_SECOND);
    EXPECT_EQ(log.Count("Warn: SGame VM logged too much: 100 lines"), 1) << log.Text();
}

// And so do the warnings of the changes it may not make, however many it tries.
TEST(ModuleEnvironment, WarnsOfWhatItMayNotChangeThroughItsLogLimiter) {
    const Cvar::Cvar<int> guarded("test.environment.guarded", "", Cvar::NONE, 1);
    ModuleEnvironment module(Trust::Maker::SGAME);
    const Testing::LogCapture log;
    for (int i = 0; i < 600; i++)
        Cmd::ExecuteCommand("set test.environment.guarded 2", false, &module);
    module.Flush(std::nullopt);
    EXPECT_EQ(guarded.Get(), 1);
    EXPECT_EQ(log.Count("SGame VM may not change test.environment.guarded: "), VM::LogLimiter::LINES_PER_SECOND);
    EXPECT_EQ(log.Count("Warn: SGame VM logged too much: 100 lines"), 1) << log.Text();
}

// So do the notices of what its commands get wrong.
TEST(ModuleEnvironment, LogsWhatItsCommandsGetWrongThroughItsLogLimiter) {
    const Cvar::Cvar<int> readOnly("test.environment.readOnly", "", Cvar::READ_ONLY | Cvar::GAME, 1);
    const Cvar::Cvar<int> number("test.environment.number", "", Cvar::GAME, 1);
    const std::pair<const char*, const char*> cases[] = {
        {"test.environment.unknown", "Unknown command 'test.environment.unknown'"},
        {"set test.environment.readOnly 2", "test.environment.readOnly is read only."},
        {"set test.environment.number abc", "is not valid for cvar test.environment.number"},
    };
    for (const auto& [command, notice] : cases) {
        ModuleEnvironment module(Trust::Maker::SGAME);
        const Testing::LogCapture log;
        for (int i = 0; i < 600; i++)
            Cmd::ExecuteCommand(command, false, &module);
        module.Flush(std::nullopt);
        EXPECT_EQ(log.Count(notice), VM::LogLimiter::LINES_PER_SECOND) << command;
        EXPECT_EQ(log.Count(" VM logged too much: 100 lines"), 1) << command;
    }
}

// Each start keeps its own aliases within its budget: those that it keeps alive count, not those that it ever made, and
// a start that meets the bound leaves the next one all of its own.
TEST(ModuleEnvironment, EachStartKeepsABoundedNumberOfAliases) {
    ModuleEnvironment module(Trust::Maker::CGAME);
    module.Begin();
    const LogCapture log;
    for (size_t i = 0; i <= ModuleEnvironment::MAX_RECORDS; i++) {
        Cmd::ExecuteCommand("alias test.t x", false, &module);
        Cmd::ExecuteCommand("unalias test.t", false, &module);
    }
    Cmd::ExecuteCommand("alias test.long " + std::string(ModuleEnvironment::MAX_RECORD_BYTES, 'x'), false, &module);
    EXPECT_EQ(Cmd::FindCommand("test.long"), nullptr);
    for (size_t i = 0; i <= ModuleEnvironment::MAX_RECORDS; i++)
        Cmd::ExecuteCommand(Str::Format("alias test.a%d x", i), false, &module);
    EXPECT_NE(Cmd::FindCommand("test.a8191"), nullptr);
    EXPECT_EQ(Cmd::FindCommand("test.a8192"), nullptr);
    EXPECT_EQ(log.Count("CGame VM may keep 8192 aliases"), 1) << log.Text().substr(0, 1000);
    // The user's are not bounded, nor is the next start by what this one kept.
    Cmd::ExecuteCommand("alias test.a8192 x");
    EXPECT_NE(Cmd::FindCommand("test.a8192"), nullptr);
    module.Begin();
    Cmd::ExecuteCommand("alias test.t x", false, &module);
    EXPECT_NE(Cmd::FindCommand("test.t"), nullptr);
    EXPECT_EQ(log.Count("CGame VM may keep 8192 aliases"), 1);
    module.End();
    Cmd::ExecuteCommand("unalias test.a8192");
}

// A start keeps aliases up to its own bound of bytes, well under what all starts keep; as it ends they go, giving back
// what they kept, and the next start has its own.
TEST(ModuleEnvironment, WhatAStartMadeEndsWithItAndLeavesTheBoundWhole) {
    ModuleEnvironment module(Trust::Maker::CGAME);
    const size_t kept = Trust::Kept();
    module.Begin();
    const LogCapture log;
    const std::string text(8000, 'x');
    size_t made = 0;
    while (made < ModuleEnvironment::MAX_RECORDS) {
        Cmd::ExecuteCommand(Str::Format("alias test.b%d %s", made, text), false, &module);
        if (!Cmd::FindCommand(Str::Format("test.b%d", made)))
            break;
        made++;
    }
    EXPECT_LT(made, ModuleEnvironment::MAX_RECORDS);
    EXPECT_LE(Trust::Kept() - kept, ModuleEnvironment::MAX_START_RECORD_BYTES);
    EXPECT_GT(Trust::Kept() - kept, ModuleEnvironment::MAX_START_RECORD_BYTES - ModuleEnvironment::MAX_RECORD_BYTES);
    EXPECT_EQ(log.Count("CGame VM may keep 8192 aliases, of at most 8192 bytes each and 4 MiB in all"), 1);
    module.End();
    EXPECT_EQ(Trust::Kept(), kept);
    EXPECT_EQ(Cmd::FindCommand("test.b0"), nullptr);
    module.Begin();
    Cmd::ExecuteCommand("alias test.next x", false, &module);
    EXPECT_NE(Cmd::FindCommand("test.next"), nullptr);
    module.End();
    EXPECT_EQ(Cmd::FindCommand("test.next"), nullptr);
    EXPECT_EQ(Trust::Kept(), kept);
}

// A start's budgets end with it, however many starts the run has: what its cvars keep stays bounded by what all
// strangers keep, and a later start that sets one of them counts it as its own.
TEST(ModuleEnvironment, KeepsNoBudgetOfAStartThatHasEnded) {
    const Testing::CvarGuard cvars;
    ModuleEnvironment module(Trust::Maker::CGAME);
    const size_t budgets = Cvar::Budgets().size();
    const size_t kept = Trust::Kept();
    for (int start = 0; start < 100; start++) {
        module.Begin();
        Cmd::ExecuteCommand(Str::Format("set test.ended.%d x", start), false, &module);
        module.End();
    }
    EXPECT_EQ(Cvar::Budgets().size(), budgets);
    EXPECT_GT(Trust::Kept(), kept);

    module.Begin();
    Cmd::ExecuteCommand("set test.ended.0 y", false, &module);
    EXPECT_EQ(Cvar::GetValue("test.ended.0"), "y");
    module.End();
    EXPECT_EQ(Cvar::Budgets().size(), budgets);
}

// What a start queued or delayed ends with it, and what the next start queues runs.
TEST(ModuleEnvironment, WhatAStartQueuedEndsWithIt) {
    ModuleEnvironment module(Trust::Maker::SGAME);
    module.Begin();
    const LogCapture log;
    module.Queue("echo queued", false, true);
    Cmd::ExecuteCommand("delay 1f echo delayed; delay 24h echo " + std::string(4000, 'd'), false, &module);
    EXPECT_GT(module.WaitingBytes(), 4000u);
    module.End();
    EXPECT_EQ(module.WaitingBytes(), 0u);
    module.Begin();
    module.Queue("echo next", false, true);
    for (int frame = 0; frame < 2; frame++) {
        Cmd::RunDelayedCommands();
        Cmd::ExecuteCommandBuffer();
    }
    EXPECT_EQ(log.Text(), "next ");
    module.End();
}

// A follow-up that a module queues while a command of another environment runs, as the remote console's, prints there,
// and still speaks as the module.
TEST(ModuleEnvironment, AFollowUpPrintsWhereTheRunningCommandDoesAsTheModule) {
    ModuleEnvironment module(Trust::Maker::SGAME);
    module.Begin();
    struct Remote : Cmd::DefaultEnvironment {
        void Print(std::string_view text) override { output += std::string(text) + '\n'; }
        std::string output;
    } remote;
    const Cmd::FunctionCmd command("test.module", Cmd::FLAG_GAME, "",
                                   [&](const Cmd::Args&) { module.Queue("echo followed; test.who", false, false); });
    const Cmd::FunctionCmd who("test.who", Cmd::FLAG_GAME, "",
                               [](const Cmd::Args&) { Cmd::Print(Trust::Name(Cmd::storedEnvironment->Speaker())); });
    Cmd::ExecuteCommand("test.module", false, &remote);
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(remote.output, "followed \nSGame\n");
    module.End();
}

} // namespace

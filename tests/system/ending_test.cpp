#include <gmock/gmock.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "common/format.h"
#include "support/renderer/bindless_driver.h"
#include "support/virtual_display.h"
#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

TEST(Ending, EachWayHasItsStatusAndCleansUp) {
    const struct {
        const char* commands;
        int status;
        const char* lastWords;
    } cases[] = {
        {"quit bye now", 0, "Quitting: bye now"},
        {"common.shutdownOnDrop 1; injectFault drop", 1, "Warn: drop from injectFault command"},
        {"injectFault ERROR", 1, "Warn: error from injectFault command"},
        {"injectFault drop thread", 1, "Warn: drop from injectFault command"},
        {"injectFault segfault", 1, "Crashed with signal 11: Segmentation fault"},
        {"injectFault intdiv thread", 1, "Crashed with signal 8: "},
        {"injectFault abort", 1, "Crashed with signal 6: "},
        {"injectFault terminate", 1, "Crashed with signal 6: "},
        {"injectFault exception", 1, "Unhandled exception (St12out_of_range): "},
        {"injectFault throw", 1, "Unhandled exception of unknown type"},
    };
    // A run of drops each of which follows the last within 100 ms is fatal; here each would wait for the renderer to
    // start again, which a busy machine makes slower than that, so the core's own test covers it.
    for (const auto& [commands, status, lastWords] : cases) {
        SCOPED_TRACE(commands);
        Engine engine({.arguments = {std::string("+") + commands}});
        EXPECT_EQ(engine.Wait(), status);
        EXPECT_THAT(engine.Home().Read("torvex.log"), HasSubstr(lastWords));
        EXPECT_FALSE(engine.Home().Exists("lock"));
    }
}

TEST(Ending, TheQuickExitLosesNoLog) {
    Engine engine({.settings = {{"common.pedanticShutdown", "0"}}, .arguments = {"+quit"}});
    EXPECT_EQ(engine.Wait(), 0);
    EXPECT_THAT(engine.Home().Read("torvex.log"), HasSubstr("Quitting\n"));
}

TEST(Ending, TheQuickExitEndsTheRenderThreadFirst) {
    // A big window with bloom keeps the render thread drawing when the quit comes; the window layer shut down under it
    // then crashed now and then, and a render thread left running never gets to say that it ends.
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE(run);
        Engine engine({.settings = {{"common.pedanticShutdown", "0"},
                                    {"r_smp", "1"},
                                    {"r_bloom", "1"},
                                    {"r_customwidth", "1280"},
                                    {"r_customheight", "720"}},
                       .arguments = {"+map", "yard"}});
        engine.WaitFor("Entered yard");
        EXPECT_EQ(engine.Quit(), 0);
        const std::string log = engine.Home().Read("torvex.log");
        // The client goes first, then the server, then the window layer.
        const size_t ended = log.find("Render thread terminating\n");
        ASSERT_NE(ended, std::string::npos) << log;
        EXPECT_NE(log.find("----- Server Shutdown -----\n", ended), std::string::npos) << log;
        EXPECT_THAT(log, Not(HasSubstr("Crashed")));
    }
}

// zink over lavapipe frees the context's images when the display closes, while its own threads may still be drawing
// into them; the quick exit crashed there about every other time unless the context went first, whichever thread drew
// and whether the exit came from a quit or a fatal error, and now and then on a busy machine unless the driver had
// finished drawing first. After a crash the context is left alone, since the crash may have come from inside the
// driver.
TEST(Ending, TheQuickExitOnTheBindlessDriverLetsItFinishDrawing) {
    EnvironmentChanges environment = {{"LD_LIBRARY_PATH", BindlessDriverLibraries()}};
    for (const auto& [name, value] : BindlessDriver())
        environment[name] = value;
    const struct {
        const char* commands;
        int status;
        const char* lastWords;
        bool crashes;
    } endings[] = {
        {"quit", 0, "Quitting", false},
        {"injectFault error", 1, "Warn: error from injectFault command", false},
        {"injectFault segfault", 1, "Crashed with signal 11: ", true},
    };
    for (const char* smp : {"0", "1"}) {
        for (const auto& [commands, status, lastWords, crashes] : endings) {
            for (int run = 0; run < 2; run++) {
                SCOPED_TRACE(Str::Format("r_smp %s, %s, run %d", smp, commands, run));
                Engine engine({.settings = {{"common.pedanticShutdown", "0"},
                                            {"r_smp", smp},
                                            {"r_realtimeLightingRenderer", "0"},
                                            {"r_preferBindlessTextures", "1"},
                                            {"logs.level.glconfig", "debug"}},
                               .arguments = {"+map", "yard"},
                               .environment = environment});
                engine.WaitFor("Entered yard");
                engine.WaitFrames(2);
                engine.Send(commands);
                EXPECT_EQ(engine.Wait(), status);
                const std::string log = engine.Home().Read("torvex.log");
                EXPECT_THAT(log, HasSubstr(lastWords));
                EXPECT_EQ(log.find("Crashed") != log.npos, crashes) << log;
                EXPECT_EQ(log.find("Deleting the GL context before the exit") != log.npos, !crashes);
            }
        }
    }
}

TEST(Ending, BothExitsTellTheServer) {
    Engine host({.arguments = {"+map", "yard"}});
    host.WaitFor("Entered yard");
    for (const char* pedantic : {"0", "1"}) {
        SCOPED_TRACE(pedantic);
        const std::string name = std::string("Guest") + pedantic;
        Engine guest({.settings = {{"name", name}, {"common.pedanticShutdown", pedantic}}});
        guest.Send("connect 127.0.0.1:" + host.Get("net_currentPort"));
        guest.WaitFor("Entered yard");
        EXPECT_EQ(guest.Quit(), 0);
        host.WaitFor(name + "^* disconnected");
    }
}

TEST(Ending, ADropDuringStartUpIsFatal) {
    TempDir home;
    home.Write("config/autoexec.cfg", "injectFault drop");
    Engine engine({.home = &home});
    EXPECT_EQ(engine.Wait(), 1);
    EXPECT_THAT(engine.Log(), HasSubstr("Error during initialization: drop from injectFault command"));
}

TEST(Ending, HarmlessFaultsAndDropsDoNotEndIt) {
    Engine engine;
    EXPECT_EQ(engine.Run("injectFault floatdiv; injectFault freeze 0.01; injectFault wrong thread; -unknown"), "");
    for (const std::string arguments : {"", "unreachable", "drop now", "freeze", "freeze x"})
        EXPECT_THAT(engine.Run("injectfault " + arguments), StartsWith("Usage: injectfault (drop | ")) << arguments;

    EXPECT_THAT(engine.Run("injectFault drop; unknown"), HasSubstr("Unknown command \"unknown\""));
    EXPECT_EQ(engine.Get("com_errorMessage"), "^3drop from injectFault command");
    EXPECT_THAT(engine.Run("preset default.cfg"), StartsWith("execing"));
}

TEST(SignalThread, TheFirstSignalQuits) {
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) {
        Engine engine;
        engine.WaitUntilReady();
        engine.Process().Signal(signal);
        EXPECT_EQ(engine.Wait(), 0) << signal;
        EXPECT_THAT(engine.Log(), HasSubstr("Quitting\n"));
    }
}

TEST(SignalThread, TheSecondEndsAFrozenEngine) {
    Engine engine({.arguments = {"+echo", "freezing", "+injectFault", "freeze", "1000"}});
    engine.WaitFor("\nfreezing");
    engine.Process().Signal(SIGINT);
    engine.Process().Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 1);
    EXPECT_THAT(engine.Home().Read("torvex.log"), HasSubstr("Forcing shutdown from signal: Terminated"));
    EXPECT_FALSE(engine.Home().Exists("lock"));
}

namespace {

/// What a file of /proc holds, or nothing once its process has gone.
std::string ProcFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

/// Processes forked from the engine that still run: their program and their command line are the engine's.
std::vector<pid_t> ForksOf(Engine& engine) {
    const std::string executable = BuildPath("torvex");
    std::vector<pid_t> forks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != name.npos || std::stoi(name) == engine.Process().Pid())
            continue;
        std::error_code error;
        const std::string status = ProcFile(entry.path() / "status");
        if (std::filesystem::read_symlink(entry.path() / "exe", error) != std::filesystem::canonical(executable) ||
            ProcFile(entry.path() / "cmdline").find(engine.Home().Path()) == std::string::npos ||
            status.find("State:\tZ") != std::string::npos)
            continue;
        forks.push_back(std::stoi(name));
    }
    return forks;
}

} // namespace

// The error box waits for a click, but not when the user asks the engine to end: the second signal ends it with status
// 1 at once, whether the box was up or the engine was frozen, and the box goes with it.
TEST(SignalThread, TheSecondEndsItAtOnceAndTakesTheErrorBoxAlong) {
    const VirtualDisplay display(true);
    const struct {
        std::vector<std::string> arguments;
        const char* awaited;
        bool box;
    } cases[] = {
        {{"+injectFault", "error"}, "Warn: error from injectFault command", true},
        {{"+echo", "freezing", "+injectFault", "freeze", "1000"}, "\nfreezing", false},
    };
    for (const auto& [arguments, awaited, box] : cases) {
        SCOPED_TRACE(awaited);
        Engine engine({.arguments = arguments, .environment = {{"DISPLAY", display.Name()}}});
        engine.WaitFor(awaited);
#ifndef __SANITIZE_ADDRESS__
        // Such a build shows no box.
        for (int tries = 0; box && ForksOf(engine).empty() && tries < 1000; tries++)
            usleep(10000);
        EXPECT_EQ(ForksOf(engine).size(), box ? 1u : 0u) << "The error box does not wait";
#endif
        engine.Process().Signal(SIGINT);
        engine.Process().Signal(SIGTERM);
        EXPECT_EQ(engine.Wait(), 1);
        for (int tries = 0; !ForksOf(engine).empty() && tries < 1000; tries++)
            usleep(10000);
        EXPECT_TRUE(ForksOf(engine).empty()) << "The error box outlived the engine";
    }
}

#ifndef __SANITIZE_THREAD__
// The thread sanitizer holds a signal back until the thread that it interrupts leaves the call that blocks it, so in
// such a build no signal reaches a shutdown that hangs in its log.
TEST(Signals, TheThirdEndsAShutdownThatHangs) {
    Engine engine({.terminal = true});
    engine.WaitUntilReady();
    // Whoever logs now blocks.
    ASSERT_EQ(tcflow(engine.Process().Terminal(), TCOOFF), 0);
    for (int tries = 0; tries < ChildProcess::TIMEOUT_SECONDS; tries++) {
        engine.Process().Signal(SIGINT);
        engine.Process().Signal(SIGTERM);
        engine.Process().Wait(1);
    }
    EXPECT_EQ(engine.Wait(), 255);
}
#endif

TEST(Ending, AFatalErrorDuringAnotherEndsItAtOnce) {
    Engine engine({.terminal = true});
    engine.WaitUntilReady();
    engine.Process().Write("idle");
    engine.WaitFor("]idle");
    // The first error blocks as it logs its message.
    ASSERT_EQ(tcflow(engine.Process().Terminal(), TCOOFF), 0);
    Engine({.arguments = {"+injectFault error thread", "+injectFault error"}, .home = &engine.Home()}).Wait();
    EXPECT_EQ(engine.Wait(), 255);
}

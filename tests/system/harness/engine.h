#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace Testing {

/// How one start differs from the defaults, which are in defaults.cpp.
struct EngineOptions {
    /// Each becomes a "-set".
    std::map<std::string, std::string> settings = {};
    /// Further options, and "+" commands.
    std::vector<std::string> arguments = {};
    EnvironmentChanges environment = {};
    /// A home path that the test has prepared, or keeps between starts. Null for a fresh one.
    const TempDir* home = nullptr;
    /// Whether it runs in a pseudo-terminal. Type into that with Process().Write; Run and Get do not work there.
    bool terminal = false;
    /// A command that is given the engine's command line to run, such as {"unshare", "-rn"}.
    std::vector<std::string> wrapper = {};
    /// The program to start, if not the engine of the build folder.
    std::string executable = {};
};

/// The real executable, driven through its standard input and watched through its log.
///
///     Engine engine({.settings = {{"timescale", "2"}}});
///     EXPECT_EQ(engine.Run("exec missing.cfg"), "couldn't exec 'missing.cfg'");
///     engine.Send("delay 100 echo later");
///     engine.WaitFor("later");
///
/// A wait throws, which fails the test, if the engine ends or time runs out first.
class Engine {
public:
    /// Returns at once; the engine starts meanwhile.
    explicit Engine(const EngineOptions& options = {});
    /// Unless the test has called Wait or Quit, quits and expects status 0. Fails the test on a sanitizer's report, and
    /// prints the log if the test has failed.
    ~Engine();

    /// Waits until it has started and run its "+" commands. Send, Run and Get do this themselves.
    void WaitUntilReady();

    /// Sends lines of commands, with cvar expansion, and does not wait for them.
    void Send(std::string_view commands);
    /// Sends commands and waits until they have run. Returns what was logged meanwhile, without the last newline.
    std::string Run(std::string_view commands);
    /// The value of a cvar.
    std::string Get(std::string_view cvar);

    /// Waits until `text` appears in the log, after what the previous WaitFor found. Returns the line that it ends in.
    std::string WaitFor(std::string_view text);
    /// Runs `commands` frame after frame until they log `text`, for changes that log nothing by themselves.
    std::string RunUntil(std::string_view commands, std::string_view text);

    /// Waits until it has run this many whole frames from now.
    void WaitFrames(int count);

    /// Waits for its end. Returns the exit status, or minus the number of the signal that killed it.
    int Wait();
    /// Sends "quit", then waits.
    int Quit();

    /// Everything that it has printed so far.
    std::string Log() const;
    const TempDir& Home() const { return home_; }
    ChildProcess& Process() { return process_; }

private:
    void WriteCommands(std::string_view commands);
    /// `deferral` goes before the command that reports back.
    std::string RunNow(std::string_view commands, std::string_view deferral = "");
    /// Returns where `text` begins in the output.
    size_t Find(std::string_view text, size_t from) const;

    std::unique_ptr<TempDir> ownHome_;
    const TempDir& home_;
    const bool terminal_;
    ChildProcess process_;
    size_t seen_ = 0;
    int markers_ = 0;
    bool ready_ = false;
    bool waited_ = false;
};

} // namespace Testing

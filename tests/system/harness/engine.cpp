/*
 * Builds an engine's command line, starts the process and steers it by typing console lines and
 * searching its output. Commands go out through WriteCommands, and text is looked for by Find,
 * which also turns an early end or a timeout into an exception. RunNow joins the two: it sends
 * commands followed by an echo of a fresh marker, and seeing the marker proves that they have run.
 * The public calls first pass WaitUntilReady where they send commands, and the destructor ends an
 * engine that nobody has waited for.
 */
#include "system/harness/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "common/format.h"
#include "common/text.h"
#include "system/harness/defaults.h"

namespace Testing {
namespace {

/// Begins the lines that the harness has the engine echo, to learn how far it has come.
constexpr std::string_view MARKER = "harness-marker-";
constexpr std::string_view SANITIZER_SIGNS[] = {"Sanitizer:", ": runtime error: "};

// The options come by value because merge fills them in: it adds only the keys that are absent, so
// a test's own setting or variable wins over the default.
ChildProcess::Options ProcessOptions(EngineOptions options, const TempDir& home) {
    options.settings.merge(DefaultSettings());
    options.environment.merge(DefaultEnvironment(home));

    std::vector<std::string> command = options.wrapper;
    const std::string executable = options.executable.empty() ? BuildPath("torvex") : options.executable;
    command.insert(command.end(), {executable, "-homepath", home.Path()});
    for (const auto& [name, value] : options.settings)
        command.insert(command.end(), {"-set", name, value});
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
    return {command, options.environment, home.Path(), options.terminal};
}

std::string WithoutMarkers(std::string_view output) {
    std::string log;
    while (!output.empty()) {
        // Without a newline, find gives npos and the minimum picks size() - 1, so an unfinished
        // last line is taken whole: "ab\ncd" yields "ab\n", then "cd".
        const std::string_view line = output.substr(0, std::min(output.find('\n'), output.size() - 1) + 1);
        if (!line.starts_with(MARKER))
            log += line;
        output.remove_prefix(line.size());
    }
    return log;
}

} // namespace

// The initializers rely on the members' order in the class: home_ must be bound before process_ is
// started with its path, and an own home outlives the process member.
Engine::Engine(const EngineOptions& options)
    : ownHome_(options.home ? nullptr : std::make_unique<TempDir>()),
      home_(options.home ? *options.home : *ownHome_),
      terminal_(options.terminal),
      process_(ProcessOptions(options, home_)) {}

Engine::~Engine() {
    const bool unwinding = std::uncaught_exceptions() > 0;
    if (!waited_ && !unwinding) {
        try {
            EXPECT_EQ(Quit(), 0) << "The engine did not end cleanly";
        } catch (const std::exception& exception) {
            // An exception that left a destructor would terminate the whole test program, so it
            // becomes a failure here.
            ADD_FAILURE() << exception.what();
        }
    }

    const std::string log = Log();
    for (const std::string_view sign : SANITIZER_SIGNS)
        EXPECT_EQ(log.find(sign), log.npos) << "A sanitizer found a fault in the engine";
    if (unwinding || testing::Test::HasFailure())
        std::printf("Log of engine %d:\n%s\nEnd of the log of engine %d\n", process_.Pid(), log.c_str(),
                    process_.Pid());
}

void Engine::WaitUntilReady() {
    if (ready_)
        return;
    if (terminal_) {
        Find("--- Common Initialization Complete ---", 0);
    } else {
        // Typed lines overtake the "+" commands, but only once.
        RunNow("");
        RunNow("");
    }
    // Set only after the waits succeed, so a call that threw is not taken for a ready engine.
    ready_ = true;
}

void Engine::Send(std::string_view commands) {
    WaitUntilReady();
    WriteCommands(commands);
}

std::string Engine::Run(std::string_view commands) {
    WaitUntilReady();
    return RunNow(commands);
}

std::string Engine::Get(std::string_view cvar) {
    // The tag tells the answer from whatever else is being logged.
    constexpr std::string_view TAG = "harness-value=";
    const std::string log = Run(Str::Format(R"(echo "%s$%s$")", TAG, cvar));
    std::string_view answer = std::string_view(log).substr(log.find(TAG) + TAG.size());
    const std::string_view line = Str::TakeUntil(answer, '\n');
    // Echo leaves a space after its text, so the cut is at the last one: "a b " gives "a b".
    return std::string(line.substr(0, line.rfind(' ')));
}

std::string Engine::WaitFor(std::string_view text) {
    // Moving seen_ past the match makes a second wait for the same text need a new occurrence. The
    // search for the line's end starts one character earlier, in case the text itself ends in the
    // newline.
    seen_ = Find(text, seen_) + text.size();
    // A terminal's input line has no end yet.
    const size_t end = terminal_ ? seen_ : Find("\n", seen_ - 1);
    const std::string before = process_.Output().substr(0, end);
    return before.substr(before.rfind('\n') + 1);
}

std::string Engine::RunUntil(std::string_view commands, std::string_view text) {
    using Clock = std::chrono::steady_clock;
    WaitUntilReady();
    for (const auto end = Clock::now() + std::chrono::seconds(ChildProcess::TIMEOUT_SECONDS); Clock::now() < end;) {
        if (std::string log = RunNow(commands); log.find(text) != log.npos)
            return log;
    }
    throw std::runtime_error(Str::Format("Timed out waiting for '%s' to log '%s'", commands, text));
}

// The delay holds back only the marker's echo, so RunNow returns once it is over: a count of 2
// sends "delay 3f echo" and the marker.
void Engine::WaitFrames(int count) {
    WaitUntilReady();
    // The frames in which the delay begins and ends are not whole.
    RunNow("", Str::Format("delay %df ", count + 1));
}

int Engine::Wait() {
    // Set before waiting, so that after a timeout the destructor does not try to quit again.
    waited_ = true;
    if (const std::optional<int> status = process_.Wait())
        return *status;
    throw std::runtime_error("Timed out waiting for the engine to end");
}

int Engine::Quit() {
    if (process_.Running()) {
        // A quit typed too early would overtake the "+" commands.
        WaitUntilReady();
        // Standard input may be closed, or hold half a line.
        if (terminal_ || !process_.Write("\n/quit\n"))
            process_.Signal(SIGTERM);
    }
    return Wait();
}

std::string Engine::Log() const {
    return WithoutMarkers(process_.Output());
}

void Engine::WriteCommands(std::string_view commands) {
    std::string lines;
    for (const std::string_view line : Str::Split(commands, '\n'))
        lines += Str::Format("/%s\n", line);
    process_.Write(lines);
}

// The space and newline that end the marker keep number 1 from matching inside number 12. The
// start is noted before writing, so a quick answer is not missed.
std::string Engine::RunNow(std::string_view commands, std::string_view deferral) {
    const std::string marker = Str::Format("%s%d \n", MARKER, ++markers_);
    const size_t start = process_.Output().size();
    WriteCommands(Str::Format("%s\n%secho %s", commands, deferral, marker));
    const size_t end = Find(marker, start);
    const std::string log = process_.Output().substr(start, end - start);
    std::string_view lines = log;
    if (lines.ends_with('\n'))
        lines.remove_suffix(1);
    return std::string(lines);
}

size_t Engine::Find(std::string_view text, size_t from) const {
    size_t found = 0;
    if (process_.WaitForOutput([&](std::string_view output) { return (found = output.find(text, from)) != text.npos; }))
        return found;

    const std::string awaited = text.starts_with(MARKER) ? "commands to run" : Str::Format("'%s'", text);
    // Waiting zero seconds only asks whether the process has ended, which tells an early exit from
    // a timeout.
    if (const std::optional<int> status = process_.Wait(0))
        throw std::runtime_error(Str::Format("The engine ended with status %d while waiting for %s", *status, awaited));
    throw std::runtime_error(Str::Format("Timed out waiting for %s", awaited));
}

} // namespace Testing

/*
 * Turns signals into an orderly end. Termination signals are blocked and collected by one thread:
 * the first asks for a normal quit, a second forces a shutdown, and a further one ends the process
 * at once if that shutdown has used up its time. Crash signals go to a handler instead.
 */
#include "engine/app/signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/errors.h"
#include "common/format.h"
#include "engine/core/clock.h"
#include "engine/core/command_buffer.h"
#include "engine/core/process.h"

namespace Sys {
namespace {

constexpr int CRASH_SIGNALS[] = {SIGILL, SIGFPE, SIGSEGV, SIGABRT, SIGBUS, SIGTRAP};
constexpr int TERMINATION_SIGNALS[] = {SIGTERM, SIGINT, SIGQUIT, SIGPIPE, SIGHUP};

/// How long each way of ending gets before a further signal moves on to the next.
constexpr int QUIT_MILLISECONDS = 2000;
constexpr int FORCED_SHUTDOWN_MILLISECONDS = 1000;

std::atomic<int64_t> abort_time = INT64_MAX;

sigset_t TerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : TERMINATION_SIGNALS)
        sigaddset(&signals, signal);
    return signals;
}

/// Reached only during a forced shutdown; until then the signals are blocked on every thread and waited for.
void SignalHandler(int) {
    if (Nanoseconds() >= abort_time)
        std::_Exit(EXIT_ABANDONED);
}

[[noreturn]] void SignalThread() {
    const sigset_t signals = TerminationSignals();
    struct sigaction action {};
    action.sa_handler = SignalHandler;
    sigfillset(&action.sa_mask);
    for (const int signal : TERMINATION_SIGNALS)
        sigaction(signal, &action, nullptr);

    int signal;
    sigwait(&signals, &signal);
    Cmd::BufferCommandText("quit");
    // A signal that comes during the sleep stays pending, as it is blocked, and the next `sigwait`
    // takes it once the sleep ends.
    SleepMilliseconds(QUIT_MILLISECONDS);

    sigwait(&signals, &signal);
    // Set before the signals are unblocked, so that one already pending finds the deadline still
    // ahead and is ignored.
    abort_time = Nanoseconds() + FORCED_SHUTDOWN_MILLISECONDS * NANOSECONDS_PER_MILLISECOND;
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    ForceError(Str::Format("Forcing shutdown from signal: %s", strsignal(signal)));
}

} // namespace

void InstallCrashHandlers() {
    struct sigaction action {};
    action.sa_handler = CrashHandler;
    // The first crash restores the default action, so the same signal raised again inside the
    // handler ends the process instead of recursing.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : CRASH_SIGNALS)
        sigaction(signal, &action, nullptr);
}

void StartSignalThread() {
    const sigset_t signals = TerminationSignals();
    // New threads inherit this mask, so this has to run before other threads start; an earlier one
    // could still receive the signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread(SignalThread).detach();
    } catch (const std::system_error& error) {
        Error("Could not create signal handling thread: %s", error.what());
    }
}

} // namespace Sys

#include "engine/core/process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "common/errors.h"
#include "common/utf8.h"
#include "engine/core/clock.h"
#include "engine/core/cvar.h"
#include "engine/core/log.h"

namespace Sys {
namespace {

constexpr int64_t DROP_RUN_GAP = 100 * NANOSECONDS_PER_MILLISECOND;
/// How many drops, each within the gap of the one before it, may follow a first before one is fatal.
constexpr int FATAL_ERROR_COUNT = 4;

std::atomic<ShutdownHook> shutdownHook = nullptr;
std::atomic<bool> pedanticShutdown = false;
std::atomic<bool> errorEntered = false;
std::atomic<bool> errorForced = false;

Cvar::Callback<Cvar::Cvar<bool>> pedanticShutdownCvar("common.pedanticShutdown",
                                                      "run useless shutdown procedures before exit", Cvar::NONE, false,
                                                      [](bool value) { pedanticShutdown = value; });

[[maybe_unused]] const std::new_handler previousNewHandler = std::set_new_handler(ErrorOutOfMemory);

/// Counts a drop, and says whether they come so fast that recovering from one must be causing the next.
bool DropsAreLooping() {
    static std::optional<int64_t> lastError;
    static int errorCount = 0;

    const int64_t now = Nanoseconds();
    errorCount = lastError && now - *lastError < DROP_RUN_GAP ? errorCount + 1 : 0;
    lastError = now;
    return errorCount >= FATAL_ERROR_COUNT;
}

/// The steps of a fatal error after the first has been claimed.
[[noreturn]] void HandleError(std::string_view message) {
    // The last words must not be lost for having been said before, as a drop.
    Log::defaultLogger.WithoutSuppression().Warn(message);
    if (const ShutdownHook hook = shutdownHook)
        hook(true, message);
    else
        std::fprintf(stderr, "%s\n", Str::EscapeControlCharacters(message).c_str());
    OSExit(EXIT_FAILURE);
}

} // namespace

std::atomic<bool> processTerminating = false;
std::atomic<bool> processCrashed = false;

bool OnMainThread() {
    // Unlike a recorded thread identity, this is right during static initialisation too.
    return gettid() == getpid();
}

void SetShutdownHook(ShutdownHook hook) {
    shutdownHook = hook;
}

bool PedanticShutdown() {
    return pedanticShutdown && OnMainThread();
}

void Drop(std::string_view message) {
    if (!OnMainThread() || (shutdownHook && DropsAreLooping()))
        Error(message);
    throw DropErr{true, std::string(message)};
}

void Error(std::string_view message) {
    if (errorEntered.exchange(true))
        std::_Exit(EXIT_ABANDONED);
    HandleError(message);
}

// A fatal error that is already being handled has put its log on disk before it waits for anyone.
void ForceError(std::string_view message) {
    errorForced = true;
    if (errorEntered.exchange(true))
        std::_Exit(EXIT_FAILURE);
    HandleError(message);
}

bool ErrorIsForced() {
    return errorForced;
}

void Notice(std::string_view message) {
    Log::Notice(message);
}

void Warn(std::string_view message) {
    Log::Warn(message);
}

void OSExit(int status) {
    processTerminating = true;
    if (PedanticShutdown())
        std::exit(status);
    std::_Exit(status);
}

void CrashHandler(int signal) {
    processCrashed = true;
    Error("Crashed with signal %d: %s", signal, strsignal(signal));
}

thread_local bool recoverableAllocations = false;

void ErrorOutOfMemory() {
    if (recoverableAllocations)
        throw std::bad_alloc();
    Error("Out of memory");
}

} // namespace Sys

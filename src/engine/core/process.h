#pragma once

#include <atomic>
#include <string_view>

// How the process ends. Sys::Drop and Sys::Error themselves are declared in common/errors.h.
namespace Sys {

/// The status of a process that gave up on its own shutdown.
constexpr int EXIT_ABANDONED = 255;

/// Set once the process has begun to end. Nothing is logged after that.
extern std::atomic<bool> processTerminating;

/// Set by the crash handler before it raises its fatal error: the state of whatever crashed, a driver perhaps, is lost.
extern std::atomic<bool> processCrashed;

/// Whether the caller runs on the thread that entered main.
bool OnMainThread();

using ShutdownHook = void (*)(bool error, std::string_view message);

/// Names what a fatal error runs before it ends the process. Until this is called there is no
/// application: a fatal error is written to standard error, and fast runs of drops are not fatal.
void SetShutdownHook(ShutdownHook hook);

/// Whether a shutdown frees everything: "common.pedanticShutdown". Never off the main thread, which may still be
/// using it all.
bool PedanticShutdown();

/// Ends the process. Exit handlers and static destructors run only in a pedantic shutdown.
[[noreturn]] void OSExit(int status);

/// A fatal error for a user who wants the engine to end now: it shows nothing that waits for the user, and ends the
/// process with status 1 even when another fatal error is already being handled.
[[noreturn]] void ForceError(std::string_view message);

/// Whether the fatal error being handled was forced, so that its shutdown must not wait for anyone.
bool ErrorIsForced();

/// The handler for crash signals: raises a fatal error.
[[noreturn]] void CrashHandler(int signal);

/// The allocator's failure handler: raises a fatal error, unless allocations of the failing thread are recoverable.
[[noreturn]] void ErrorOutOfMemory();

/// While it is set, an allocation that fails on this thread throws std::bad_alloc instead of ending the engine: for
/// work whose memory depends on what it reads, which can then fail alone. Other threads keep the fatal error. Set it
/// for a scope with a ScopedValue.
extern thread_local bool recoverableAllocations;

} // namespace Sys

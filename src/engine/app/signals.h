#pragma once

namespace Sys {

/// Turns the signals of a crash into a fatal error, once each.
void InstallCrashHandlers();

/// Blocks the termination signals and starts the one thread that takes them: the first asks the engine to quit, the
/// second forces it to, with status 1 and without waiting for an error box, and the third ends the process. Call it
/// before any other thread exists.
void StartSignalThread();

} // namespace Sys

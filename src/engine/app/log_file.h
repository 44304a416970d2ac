#pragma once

namespace Log {

/// Opens the file that the "logs.logFile" cvars describe, unless it is switched off. Lines logged earlier have waited
/// for it. Call it once; failure is fatal.
void OpenLogFile();

/// Writes out what is buffered, and warns if that or any earlier write has failed. Any thread.
void FlushLogFile();

} // namespace Log

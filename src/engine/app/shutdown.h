#pragma once

#include <string_view>

namespace Sys {

/// Takes the engine down in order; the caller then ends the process with OSExit. A fatal error calls it on whichever
/// thread raised it.
void Shutdown(bool error, std::string_view message);

/// Never returns once another thread has begun a shutdown, so that the main thread keeps out of its way.
void HaltIfShuttingDown();

} // namespace Sys

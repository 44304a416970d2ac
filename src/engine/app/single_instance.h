#pragma once

#include <string_view>

// One engine runs per home path. A lock file there says which; a local socket carries commands to it.
namespace Sys {

/// Returns with this process holding the lock and listening. If another instance runs, hands it `commands` and ends
/// the process instead.
void SetUpSingleInstance(std::string_view commands);

/// Starts the thread that buffers the commands which later starts hand over.
void StartSingletonSocketThread();

/// Removes the socket, its folder and the lock file, if they are this process's.
void ReleaseSingleInstance();

} // namespace Sys

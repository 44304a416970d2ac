#pragma once

#include "abi/ipc/channel.h"

namespace FS {

/// Serves a call of the group VM::MAJOR_FILESYSTEM. A file operation that fails shows only in the answer.
void HandleFileSystemSyscall(int minor, Util::Reader& reader, IPC::Channel& channel, std::string_view vmName);

} // namespace FS

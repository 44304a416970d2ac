#pragma once

#include "abi/ipc/channel.h"

namespace FS {

class WriteBudget;

/// Serves a call of the group VM::MAJOR_FILESYSTEM. A file operation that fails shows only in the answer. What the
/// module makes in the home path is counted in `writes`, its start's budget.
void HandleFileSystemSyscall(int minor, Util::Reader& reader, IPC::Channel& channel, std::string_view vmName,
                             WriteBudget& writes);

} // namespace FS

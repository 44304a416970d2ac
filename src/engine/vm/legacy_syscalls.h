#pragma once

#include "abi/ipc/channel.h"
#include "engine/filesystem/handles.h"
#include "engine/vm/module_environment.h"

namespace VM {

/// Serves a call of the group MAJOR_LEGACY: errors, console text, which is queued to run in `environment`, and files by
/// handles that belong to `owner`, which write within `writes`.
void HandleCommonGVMSyscall(int minor, Util::Reader& reader, IPC::Channel& channel, ModuleEnvironment& environment,
                            FS::Owner owner, FS::WriteBudget& writes);

} // namespace VM

#pragma once

#include "abi/ipc/channel.h"
#include "engine/filesystem/handles.h"

namespace VM {

/// Serves a call of the group MAJOR_LEGACY: errors, console text, and files by handles that belong to `owner`.
void HandleCommonGVMSyscall(int minor, Util::Reader& reader, IPC::Channel& channel, std::string_view vmName,
                            FS::Owner owner);

} // namespace VM

#pragma once

#include "abi/ipc/channel.h"
#include "abi/ipc/command_buffer.h"
#include "abi/ipc/shared_memory.h"
#include "engine/core/log.h"

namespace IPC {

/// The engine's side of a module's command buffer: it holds the region, and runs the queued calls when asked.
class CommandBufferHost {
public:
    /// The name appears in messages, and in that of the logger "<name>.commandBufferHost".
    explicit CommandBufferHost(std::string_view name);
    virtual ~CommandBufferHost() = default;

    /// Serves a call of the group VM::MAJOR_COMMAND_BUFFER.
    void Syscall(int minor, Util::Reader& reader, Channel& channel);

    /// Lets go of the ring, as when the module that made it has ended.
    void Release();

protected:
    /// Runs one queued call, normally through a Dispatcher without a channel. `reader` stands after the id.
    virtual void HandleCommandBufferSyscall(int major, int minor, Util::Reader& reader) = 0;

private:
    void SetMemory(SharedMemory memory);
    void Consume();

    std::string name_;
    Log::Logger logger_;
    SharedMemory memory_;
    CommandBuffer buffer_;
};

} // namespace IPC

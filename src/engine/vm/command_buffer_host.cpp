#include "engine/vm/command_buffer_host.h"

#include "abi/common_messages.h"
#include "abi/ipc/dispatcher.h"
#include "common/errors.h"

namespace IPC {

CommandBufferHost::CommandBufferHost(std::string_view name) : name_(name), logger_(name_ + ".commandBufferHost") {}

void CommandBufferHost::Syscall(int minor, Util::Reader& reader, Channel& channel) {
    Dispatcher call(MakeId(VM::MAJOR_COMMAND_BUFFER, minor), reader, channel);
    call.On<VM::CG_CMD_BUFFER_SET_MEMORY>([&](SharedMemory memory) { SetMemory(std::move(memory)); });
    call.On<VM::CG_CMD_BUFFER_CONSUME>([&] { Consume(); });
    if (!call.Served())
        Sys::Drop("Bad CGame Command Buffer syscall minor number: %d", minor);
}

void CommandBufferHost::SetMemory(SharedMemory memory) {
    // The old region goes, even if the new one is refused; a refused one is not kept either. A mapping keeps its
    // address when the object that holds it moves.
    Release();
    buffer_ = CommandBuffer(memory.Data());
    memory_ = std::move(memory);
    logger_.Debug("Received buffers of size %i for %s", buffer_.Size(), name_);
}

void CommandBufferHost::Release() {
    buffer_ = {};
    memory_ = {};
}

void CommandBufferHost::Consume() {
    buffer_.LoadWriterData();
    logger_.Debug("Consuming up to %i data from buffer for %s", buffer_.Pending(), name_);

    Util::Reader record;
    while (buffer_.Take(record, name_)) {
        const auto id = record.Read<uint32_t>();
        HandleCommandBufferSyscall(MajorOf(id), MinorOf(id), record);
    }
}

} // namespace IPC

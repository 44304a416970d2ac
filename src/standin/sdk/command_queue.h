#pragma once

#include "abi/ipc/command_buffer.h"
#include "abi/ipc/message.h"
#include "abi/ipc/shared_memory.h"

namespace Module {

/// Queues calls that need no answer in a ring that the engine shares, so that a frame's worth of them
/// costs one round trip. They run only at a Flush, so flush before a call that depends on them.
class CommandQueue {
public:
    /// Makes a ring of about `size` bytes and hands it to the engine, in place of any earlier one.
    explicit CommandQueue(uint32_t size);

    /// Flushes first if the ring is full. Drops if the call could never fit.
    template <typename Msg, typename... Values>
    void Add(const Values&... values) {
        static_assert(!Msg::SYNC, "a queued call cannot be answered");
        Append(IPC::Encode<Msg>(values...).Data());
    }

    /// Has the engine run every queued call.
    void Flush();

private:
    void Append(ByteSpan message);

    IPC::SharedMemory memory_;
    IPC::CommandBufferWriter ring_;
};

} // namespace Module

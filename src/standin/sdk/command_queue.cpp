/*
 * Calls gather in shared memory until the ring fills up or someone flushes, and one message then
 * has the engine consume them.
 */
#include "standin/sdk/command_queue.h"

#include "abi/common_messages.h"
#include "common/errors.h"
#include "standin/sdk/module.h"

namespace Module {

CommandQueue::CommandQueue(uint32_t size) : memory_(Call<VM::CreateSharedMemoryMsg>(size)), ring_(memory_.Data()) {
    Call<VM::CG_CMD_BUFFER_SET_MEMORY>(memory_);
}

void CommandQueue::Flush() {
    Call<VM::CG_CMD_BUFFER_CONSUME>();
}

void CommandQueue::Append(ByteSpan message) {
    if (ring_.TryWrite(message))
        return;
    Flush();
    // The ring was flushed just before, so waiting longer would not help.
    if (!ring_.TryWrite(message))
        Sys::Drop("A call of %d bytes does not fit a command buffer of %d", message.size(), ring_.Size());
}

} // namespace Module

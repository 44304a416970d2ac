/*
 * Sends a synchronous message, then serves the peer's calls until the answer arrives, so both
 * sides' calls nest on one stack.
 */
#include "abi/ipc/channel.h"

#include "common/errors.h"
#include "common/scope_exit.h"

namespace IPC {

void Channel::Reset(Socket replacement) {
    socket = std::move(replacement);
    maySend = {};
}

Util::Reader Channel::Converse(uint32_t id, const Util::Writer& message, Listener& listener) {
    if (!maySend.sync)
        Sys::Drop("Attempting to send a SyncMessage while handling a Message or in VM toplevel with id: 0x%x", id);
    if (depth_ == MAX_DEPTH)
        Sys::Drop("IPC: Messages nested too deeply with id: 0x%x", id);
    const ScopedValue nesting(depth_, depth_ + 1);

    socket.SendMsg(message);
    for (;;) {
        Util::Reader reader = socket.RecvMsg();
        const auto received = reader.Read<uint32_t>();
        if (received == ID_RETURN)
            return reader;
        // The handler may call Converse again; that inner loop consumes its own ID_RETURN, so the
        // next one seen here answers this message.
        listener.OnMessage(received, std::move(reader));
    }
}

} // namespace IPC

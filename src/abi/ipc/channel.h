#pragma once

#include "abi/ipc/message.h"
#include "abi/ipc/socket.h"

namespace IPC {

/// The conversation between the engine and one module, from either side. It is strictly nested: while
/// one side waits for an answer, it serves the calls of the other.
class Channel {
public:
    /// Serves the messages that arrive while an answer is awaited.
    class Listener {
    public:
        /// `reader` stands after the id.
        virtual void OnMessage(uint32_t id, Util::Reader reader) = 0;

    protected:
        ~Listener() = default;
    };

    /// What may be sent just now.
    struct Permissions {
        bool sync = true; ///< False while the peer is not waiting, and so could not answer
        bool async = true;
    };

    /// Calls and callbacks nest no deeper, so that a peer cannot overflow the stack.
    static constexpr int MAX_DEPTH = 64;

    /// Closes the socket, takes another, and permits everything.
    void Reset(Socket replacement = {});

    /// Sends a message, and returns the results if it has any.
    template <typename Msg, typename... Values>
    typename Msg::Result SendMsg([[maybe_unused]] Listener& listener, const Values&... values) {
        if constexpr (Msg::SYNC)
            return DecodeReply<Msg>(Converse(Msg::ID, Encode<Msg>(values...), listener));
        else
            socket.SendMsg(Encode<Msg>(values...));
    }

    /// Sends an encoded synchronous message and returns its answer, standing after ID_RETURN.
    Util::Reader Converse(uint32_t id, const Util::Writer& message, Listener& listener);

    Socket socket;
    Permissions maySend;

private:
    int depth_ = 0;
};

} // namespace IPC

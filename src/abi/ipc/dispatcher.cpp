/*
 * Swaps the channel's send permissions around a handler's run and sends its answer; without a
 * channel it does neither.
 */
#include "abi/ipc/dispatcher.h"

namespace IPC {

Dispatcher::Handling::Handling(Dispatcher& call, bool sync) : channel_(call.channel_) {
    call.served_ = true;
    if (!channel_)
        return;
    // Comes before the exchange, because a constructor that throws gets no destructor call to
    // restore the permissions.
    call.reader_.ExpectEnd();
    saved_ = std::exchange(channel_->maySend, {.sync = sync, .async = true});
}

Dispatcher::Handling::~Handling() {
    if (channel_)
        channel_->maySend = saved_;
}

Util::Writer Dispatcher::BeginAnswer() {
    Util::Writer answer;
    answer.Write<uint32_t>(ID_RETURN);
    return answer;
}

void Dispatcher::Send(const Util::Writer& answer) {
    if (channel_)
        channel_->socket.SendMsg(answer);
}

} // namespace IPC

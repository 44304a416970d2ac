#pragma once

#include "abi/ipc/channel.h"

namespace IPC {

/// Offers one received message to a list of handlers, which may be spread over several functions:
///
///     IPC::Dispatcher call(id, reader, channel);
///     call.On<GetCvarMsg>(Cvar::GetValue);
///     call.On<FSTellMsg>([&](int handle) { return FS_FTell(Owned(handle)); });
///     if (!call.Served())
///         Sys::Drop(...);
///
/// The handler of the matching message gets the decoded arguments as rvalues, once the message is known
/// to hold nothing more. What it returns is sent as the answer: a pair or a tuple for several results.
class Dispatcher {
public:
    /// `reader` stands after the id.
    Dispatcher(uint32_t id, Util::Reader& reader, Channel& channel) : id_(id), reader_(reader), channel_(&channel) {}
    /// For a record of a command buffer: it is never answered, and may have bytes to spare.
    Dispatcher(uint32_t id, Util::Reader& reader) : id_(id), reader_(reader) {}

    template <typename Msg, typename Handler>
    void On(Handler&& handler) {
        if (id_ == Msg::ID)
            Serve<Msg>(handler, typename Msg::Arguments{});
    }

    bool Served() const { return served_; }
    uint32_t MessageId() const { return id_; }

private:
    /// Sets the channel's permissions for the time that a handler runs.
    class Handling {
    public:
        Handling(Dispatcher& call, bool sync);
        Handling(const Handling&) = delete;
        ~Handling();

    private:
        Channel* channel_;
        Channel::Permissions saved_;
    };

    // The arguments of a braced constructor call, unlike a function's, are read from left to right. That
    // spares every message a tuple, which is slow to compile.
    template <typename Msg, typename... T>
    struct Invocation {
        template <typename Handler>
        Invocation(Dispatcher& call, Handler& handler, T... arguments) {
            // The permissions are restored before the answer goes.
            const auto act = [&] {
                const Handling handling(call, Msg::SYNC);
                return handler(std::move(arguments)...);
            };
            if constexpr (!std::is_void_v<typename Msg::Result>) {
                call.Answer<typename Msg::Result>(act());
            } else {
                act();
                if constexpr (Msg::SYNC)
                    call.Send(BeginAnswer());
            }
        }
    };

    template <typename Msg, typename Handler, typename... T>
    void Serve(Handler& handler, Args<T...>) {
        Invocation<Msg, T...>{*this, handler, reader_.Read<T>()...};
    }

    template <typename Result, typename Value>
    void Answer(const Value& value) {
        Util::Writer answer = BeginAnswer();
        answer.Write<Result>(value);
        Send(answer);
    }

    static Util::Writer BeginAnswer();
    void Send(const Util::Writer& answer);

    uint32_t id_;
    Util::Reader& reader_;
    Channel* channel_ = nullptr;
    bool served_ = false;
};

} // namespace IPC

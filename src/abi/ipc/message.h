#pragma once

#include "abi/ipc/serialize.h"

// A message is declared once, and its sender and its handler both come from that line:
//
//     using SetUserinfoMsg = IPC::Message<IPC::Id<0, 8>, IPC::Args<int32_t, std::string>>;
//     using GetUserinfoMsg = IPC::SyncMessage<IPC::Id<0, 9>, IPC::Args<int32_t, int32_t>, IPC::Reply<std::string>>;
namespace IPC {

/// Begins an answer, in place of a message id.
inline constexpr uint32_t ID_RETURN = 0xFFFFFFFF;
/// Asks a module to end. It has no arguments and no answer.
inline constexpr uint32_t ID_EXIT = 0xFFFFFFFE;

constexpr uint32_t MakeId(int major, int minor) {
    return static_cast<uint32_t>(major) << 16 | static_cast<uint32_t>(minor);
}
constexpr int MajorOf(uint32_t id) {
    return static_cast<int>(id >> 16);
}
constexpr int MinorOf(uint32_t id) {
    return static_cast<int>(id & 0xFFFF);
}

template <int Major, int Minor>
struct Id {
    static constexpr uint32_t VALUE = MakeId(Major, Minor);
};

/// The argument types, in wire order.
template <typename... T>
struct Args {
    template <typename... Values>
    static void Write(Util::Writer& writer, const Values&... values) {
        static_assert(sizeof...(Values) == sizeof...(T), "wrong number of arguments for this message");
        (writer.Write<T>(values), ...);
    }
};

/// The result types, in wire order. Callers and handlers see no result as void, one as itself and
/// several as a tuple.
template <typename... T>
struct Reply {
    using Type = std::tuple<T...>;
};
template <>
struct Reply<> {
    using Type = void;
};
template <typename T>
struct Reply<T> {
    using Type = T;
};

/// A message that is not answered.
template <typename MsgId, typename MsgArgs = Args<>>
struct Message {
    static constexpr uint32_t ID = MsgId::VALUE;
    static constexpr bool SYNC = false;
    using Arguments = MsgArgs;
    using Result = void;
};

/// A message whose sender waits for the answer, and serves the other side's calls meanwhile.
template <typename MsgId, typename MsgArgs = Args<>, typename MsgReply = Reply<>>
struct SyncMessage {
    static constexpr uint32_t ID = MsgId::VALUE;
    static constexpr bool SYNC = true;
    using Arguments = MsgArgs;
    using Result = typename MsgReply::Type;
};

/// The id and the arguments of a message. A string may be given as a view, and a vector as a span.
template <typename Msg, typename... Values>
Util::Writer Encode(const Values&... values) {
    Util::Writer writer;
    writer.Write<uint32_t>(Msg::ID);
    Msg::Arguments::Write(writer, values...);
    return writer;
}

/// Reads the results of an answer. Anything after them is ignored.
template <typename Msg>
typename Msg::Result DecodeReply([[maybe_unused]] Util::Reader reply) {
    if constexpr (!std::is_void_v<typename Msg::Result>)
        return reply.Read<typename Msg::Result>();
}

} // namespace IPC

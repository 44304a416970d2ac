#pragma once

#include <functional>
#include <utility>

#include "abi/ipc/reader.h"
#include "abi/ipc/writer.h"

namespace IPC {

struct Datagram;

/// Far above any real message. It stops a peer from growing one without end.
inline constexpr size_t MAX_MESSAGE_SIZE = 256 << 20;

/// One end of a stream socket that carries whole messages, or none. Every failure drops. One thread at
/// a time.
class Socket {
public:
    Socket() = default;
    explicit Socket(UniqueFd fd) : fd_(std::move(fd)) {}

    /// Two connected ends, both close-on-exec.
    static std::pair<UniqueFd, UniqueFd> CreatePair();

    /// Limits each wait for the peer, whether for it to send or for it to make room.
    void SetTimeout(int milliseconds);
    /// Called with true before each wait for the peer, for its bytes or for room for ours, however the peer spaces
    /// them, and with false after it, so that the owner can time the waits and bound a whole exchange by dropping
    /// before one.
    void AroundEachWait(std::function<void(bool before)> hook) { aroundEachWait_ = std::move(hook); }

    /// A message with neither bytes nor descriptors is not sent.
    void SendMsg(const Util::Writer& message) const;
    /// Blocks until a whole message has arrived.
    Util::Reader RecvMsg();

private:
    /// A received descriptor, and the place in the stream of a byte of the datagram that brought it.
    struct Arrival {
        UniqueFd fd;
        uint64_t position;
    };

    bool ReceiveDatagram(Util::Reader& message);
    bool Fill(size_t size);
    bool ReadAhead();
    void SendDatagram(const Datagram& datagram) const;
    template <typename Call>
    auto Waiting(Call call) const;

    UniqueFd fd_;
    // Reading ahead of the datagram boundaries makes a message cost one system call, not two.
    Bytes buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    uint64_t consumed_ = 0; ///< The place in the stream of buffer_[begin_]
    std::vector<Arrival> arrivals_;
    std::function<void(bool)> aroundEachWait_;
};

} // namespace IPC

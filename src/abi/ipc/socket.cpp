/*
 * Carries messages over a stream socket, cutting them into datagrams on the way out and joining
 * them on the way in. SendMsg feeds SendDatagram until bytes and descriptors are used up. RecvMsg
 * calls ReceiveDatagram until none follows, and that draws on Fill and ReadAhead for bytes. A
 * stream keeps no datagram boundaries, so one read may bring several datagrams or part of one.
 * Bytes therefore wait in buffer_ between begin_ and end_, and descriptors in arrivals_, each with
 * the stream position that ties it to its datagram.
 */
#include "abi/ipc/socket.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "abi/ipc/datagram.h"
#include "common/errors.h"
#include "common/scope_exit.h"

namespace IPC {
namespace {

/// Those of the datagram being read, and those of the next.
constexpr size_t MAX_ARRIVALS = 2 * MAX_DATAGRAM_HANDLES;

// CMSG_FIRSTHDR treats these bytes as a cmsghdr, so they need its alignment.
struct alignas(cmsghdr) ControlBuffer {
    char bytes[CMSG_SPACE(MAX_DATAGRAM_HANDLES * sizeof(int))];
};

[[noreturn]] void DropClosed() {
    Sys::Drop("IPC: Socket closed by remote end");
}

[[noreturn]] void DropTruncated() {
    Sys::Drop("IPC: Recieved truncated message");
}

[[noreturn]] void DropUnreceived(int error) {
    if (error == EAGAIN)
        Sys::Drop("IPC: Timed out while waiting for VM message");
    Sys::Drop("IPC: Failed to receive message: %s", std::strerror(error));
}

/// Takes at most `limit` elements off the front of `rest`.
template <typename T>
std::span<T> TakeFront(std::span<T>& rest, size_t limit) {
    const std::span<T> front = rest.first(std::min(rest.size(), limit));
    rest = rest.subspan(front.size());
    return front;
}

// Needs between 1 and MAX_DATAGRAM_HANDLES descriptors, since that is what the control buffer
// holds. The kernel passes on duplicates, so the caller's descriptors stay open. Like send, it may
// take only part of the bytes.
ssize_t SendWithHandles(int fd, ByteSpan bytes, std::span<const FileDesc> handles) {
    iovec segment{const_cast<std::byte*>(bytes.data()), bytes.size()};
    ControlBuffer control{};
    msghdr header{};
    header.msg_iov = &segment;
    header.msg_iovlen = 1;
    header.msg_control = &control;
    header.msg_controllen = CMSG_SPACE(handles.size() * sizeof(int));

    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    // The length leaves out the trailing padding that CMSG_SPACE counts; the receiver works out
    // the number of descriptors from it.
    rights->cmsg_len = CMSG_LEN(handles.size() * sizeof(int));
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i].fd == -1)
            Sys::Drop("IPC: Tried to send an invalid handle");
        std::memcpy(CMSG_DATA(rights) + i * sizeof(int), &handles[i].fd, sizeof(int));
    }
    return sendmsg(fd, &header, MSG_NOSIGNAL);
}

} // namespace

std::pair<UniqueFd, UniqueFd> Socket::CreatePair() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        Sys::Drop("IPC: Failed to create socket pair: %s", std::strerror(errno));
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

void Socket::SetTimeout(int milliseconds) {
    // 1500 ms becomes 1 s and 500000 us. A limit of 0 means waiting without end.
    const timeval limit{milliseconds / 1000, milliseconds % 1000 * 1000};
    for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO})
        setsockopt(fd_.Get(), SOL_SOCKET, option, &limit, sizeof(limit));
}

void Socket::SendMsg(const Util::Writer& message) const {
    ByteSpan bytes = message.Data();
    std::span<const FileDesc> handles = message.Handles();
    while (!bytes.empty() || !handles.empty()) {
        // 5000 bytes with 10 descriptors go as 4096 bytes with 8, then 904 bytes with 2. A message
        // with neither sends nothing.
        Datagram datagram{TakeFront(handles, MAX_DATAGRAM_HANDLES), TakeFront(bytes, MAX_DATAGRAM_PAYLOAD)};
        // Must follow both TakeFront calls, which shorten the spans that it looks at.
        datagram.more = !bytes.empty() || !handles.empty();
        SendDatagram(datagram);
    }
}

template <typename Call>
auto Socket::Waiting(Call call) const {
    // The hook runs with true before the blocking call and with false after it, even if the call
    // drops.
    if (aroundEachWait_)
        aroundEachWait_(true);
    const ScopeExit after([&] {
        // What the call leaves in errno is the caller's to read.
        const int error = errno;
        if (aroundEachWait_)
            aroundEachWait_(false);
        errno = error;
    });
    return call();
}

void Socket::SendDatagram(const Datagram& datagram) const {
    DatagramBuffer buffer;
    ByteSpan bytes = EncodeDatagram(datagram, buffer);
    std::span<const FileDesc> handles = datagram.handles;
    while (!bytes.empty()) {
        const ssize_t sent = Waiting([&] {
            return handles.empty() ? send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                   : SendWithHandles(fd_.Get(), bytes, handles);
        });
        if (sent > 0) {
            bytes = bytes.subspan(sent);
            // The descriptors went with the first bytes accepted; sending them again with the
            // remainder would deliver them twice.
            handles = {};
        } else if (errno != EINTR) {
            Sys::Drop("IPC: Failed to send message: %s", std::strerror(errno));
        }
    }
}

Util::Reader Socket::RecvMsg() {
    Util::Reader message;
    try {
        while (ReceiveDatagram(message)) {
        }
    } catch (...) {
        // Closes the descriptors still queued; those already appended are closed by the message's
        // own destructor.
        arrivals_.clear();
        throw;
    }
    return message;
}

/// Appends the next datagram to `message`, and returns whether another follows.
bool Socket::ReceiveDatagram(Util::Reader& message) {
    DatagramPrefix prefix;
    // A stream that ends between datagrams is a normal close, while one that ends inside a prefix
    // is an error.
    if (!Fill(sizeof(prefix))) {
        if (begin_ == end_)
            DropClosed();
        DropUnreceived(EMSGSIZE);
    }
    std::memcpy(&prefix, &buffer_[begin_], sizeof(prefix));
    // The limit is tested first, so the sum cannot overflow and Fill is never asked for more than
    // buffer_ can hold.
    if (prefix.bodySize > MAX_DATAGRAM_BODY || !Fill(sizeof(prefix) + prefix.bodySize))
        DropTruncated();
    // A view into buffer_, good only until the next Fill moves the bytes.
    const ByteSpan body = ByteSpan(buffer_).subspan(begin_ + sizeof(prefix), prefix.bodySize);
    begin_ += sizeof(prefix) + body.size();
    // Counts bytes since the stream began, unlike begin_, which Fill sets back to 0.
    consumed_ += sizeof(prefix) + body.size();

    size_t arrivalCount = 0;
    // With 100 bytes consumed, a descriptor at position 99 belongs to this datagram, and one at
    // 149 waits for a later one.
    while (arrivalCount < arrivals_.size() && arrivals_[arrivalCount].position < consumed_)
        ++arrivalCount;
    // The slots keep fd at -1 while the block is decoded. arrivals_ still owns the real
    // descriptors then, so a drop closes them.
    std::array<FileDesc, MAX_DATAGRAM_HANDLES> slots;
    const std::span arrived(slots.data(), std::min(arrivalCount, slots.size()));
    if (arrived.size() < prefix.handleCount)
        DropTruncated();
    if (body.empty())
        DropClosed();

    const Datagram datagram = DecodeDatagram(body, arrived);
    // Nothing has been read from the message yet, so BytesLeft is its whole size so far. This
    // check keeps that within the maximum, so the subtraction cannot go below 0.
    if (datagram.payload.size() > MAX_MESSAGE_SIZE - message.BytesLeft())
        Sys::Drop("IPC: Size out of range in message");
    message.AppendData(datagram.payload);
    for (size_t i = 0; i < datagram.handles.size(); ++i) {
        // Ownership passes from arrivals_ to the message, whose reader closes whatever is not
        // taken out.
        slots[i].fd = arrivals_[i].fd.Release();
        message.AppendHandle(slots[i]);
    }
    // This closes the descriptors that the block did not describe.
    arrivals_.erase(arrivals_.begin(), arrivals_.begin() + arrivalCount);
    return datagram.more;
}

/// Reads until `size` bytes wait in the buffer. False if the stream ends first.
bool Socket::Fill(size_t size) {
    if (end_ - begin_ >= size)
        return true;
    // Room for the largest accepted datagram, so that ReadAhead has space left whenever more bytes
    // are needed.
    buffer_.resize(sizeof(DatagramPrefix) + MAX_DATAGRAM_BODY);
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    // With begin_ at 300 and end_ at 500, the 200 waiting bytes move to the front, begin_ becomes
    // 0 and end_ 200.
    end_ -= std::exchange(begin_, 0);
    while (end_ < size) {
        if (!ReadAhead())
            return false;
    }
    return true;
}

/// Waits for bytes and takes as many as fit. False at the end of the stream.
bool Socket::ReadAhead() {
    iovec segment{buffer_.data() + end_, buffer_.size() - end_};
    ControlBuffer control;
    msghdr header{};
    header.msg_iov = &segment;
    header.msg_iovlen = 1;
    header.msg_control = &control;
    header.msg_controllen = sizeof(control);

    ssize_t received;
    do
        received = Waiting([&] { return recvmsg(fd_.Get(), &header, MSG_CMSG_CLOEXEC); });
    while (received < 0 && errno == EINTR);
    // A peer that ends without having read everything resets the connection.
    if (received == 0 || (received < 0 && errno == ECONNRESET))
        return false;
    // This includes EAGAIN, which is how a receive timeout shows.
    if (received < 0)
        DropUnreceived(errno);
    end_ += received;

    // The kernel ends a read at the send that brought descriptors, so they belong with the last byte.
    const uint64_t position = consumed_ + (end_ - begin_) - 1;
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
        if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS)
            continue;
        // Two descriptors make cmsg_len equal CMSG_LEN(8), so the loop runs for offsets 0 and 4
        // and stops at 8.
        for (size_t offset = 0; CMSG_LEN(offset) < item->cmsg_len; offset += sizeof(int)) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(item) + offset, sizeof(fd));
            // Owned at once, so a descriptor beyond MAX_ARRIVALS is closed at the end of this pass
            // instead of leaking.
            UniqueFd owned(fd);
            if (arrivals_.size() < MAX_ARRIVALS)
                arrivals_.push_back({std::move(owned), position});
        }
    }
    return true;
}

} // namespace IPC

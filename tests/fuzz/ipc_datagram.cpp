// The receiving end of a module's socket.

#include <fcntl.h>
#include <sys/socket.h>

#include "abi/ipc/datagram.h"
#include "abi/ipc/socket.h"
#include "common/scope_exit.h"
#include "fuzz/harness/fuzz.h"

namespace {

constexpr int MAX_SENDS = 32;
// Also the mask for the count in Run, so it must stay one less than a power of two: a count of 18
// becomes 2.
constexpr size_t MAX_ATTACHED = 15;

/// An input is a series of these, each followed by its bytes.
struct Send {
    uint16_t size;
    uint16_t descriptors;
};

void Inject(int socket, ByteSpan bytes, size_t descriptors) {
    struct {
        // The struct follows the layout of a cmsghdr with its descriptors after it. The length
        // covers only those in use, not the whole array.
        size_t length;
        int level = SOL_SOCKET, type = SCM_RIGHTS;
        int fds[MAX_ATTACHED + 1];
    } control{CMSG_LEN(descriptors * sizeof(int))};
    // Standard error serves as a descriptor that is already open; the kernel gives the receiver a
    // new one for each copy.
    std::fill_n(control.fds, descriptors, STDERR_FILENO);
    iovec segment{const_cast<std::byte*>(bytes.data()), bytes.size()};
    const msghdr header{.msg_iov = &segment,
                        .msg_iovlen = 1,
                        .msg_control = &control,
                        .msg_controllen = descriptors ? control.length : 0};
    // Nothing is read until all the sends are done, so a send that waited on a full socket would
    // hang. With MSG_DONTWAIT it fails, and that datagram is skipped.
    sendmsg(socket, &header, MSG_DONTWAIT);
}

/// The descriptors that are open among those that a run could use.
int CountDescriptors() {
    int count = 0;
    for (int fd = 0; fd < 64; ++fd)
        count += fcntl(fd, F_GETFD) != -1;
    return count;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    // Declared first, so it runs last, when the sockets and messages below are gone, and also when
    // a drop leaves the function.
    const ScopeExit checkLeaks([before = CountDescriptors()] { Check(CountDescriptors() == before); });
    auto [ours, theirs] = IPC::Socket::CreatePair();
    ByteReader reader(input);
    for (int i = 0; i < MAX_SENDS && reader.Remaining() > 0; ++i) {
        const auto send = reader.Read<Send>();
        // The size is cut to what is left of the input, so a last datagram that claims too much is
        // still sent.
        Inject(theirs.Get(), reader.Take(std::min<size_t>(send.size, reader.Remaining())),
               send.descriptors & MAX_ATTACHED);
    }
    // Closed before the reading starts, so that a receive after the last datagram finds the other
    // end gone and does not wait for more.
    theirs.Reset();

    IPC::Socket socket(std::move(ours));
    // There is no way out of this loop but an exception from within it.
    for (;;) {
        Util::Reader message = socket.RecvMsg();
        // Each datagram costs the input a Send as well as its bytes, so a message is always
        // smaller than the input.
        Check(message.BytesLeft() < input.size());
        // The handles taken here are ours to close, and one left open would fail the count at the
        // end.
        while (message.HandlesLeft() > 0)
            Check(close(message.TakeHandle().fd) == 0);
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    const IPC::FileDesc handles[] = {
        {0, IPC::DescKind::HOST_FILE}, {0, IPC::DescKind::SHARED_MEMORY, 65536}, {0, IPC::DescKind::SOCKET}};
    ByteWriter seed;
    // Bytes alone, handles with bytes, and handles alone. Run attaches real descriptors itself, so
    // the seed records only how many there are.
    for (const IPC::Datagram& datagram :
         {IPC::Datagram{{}, AsBytes("plain")}, {handles, AsBytes("first"), true}, {handles, {}}}) {
        IPC::DatagramBuffer buffer;
        const ByteSpan bytes = IPC::EncodeDatagram(datagram, buffer);
        seed.Write(Send{static_cast<uint16_t>(bytes.size()), static_cast<uint16_t>(datagram.handles.size())});
        seed.Append(bytes);
    }
    return {seed.Finish()};
}

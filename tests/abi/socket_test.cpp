/*
 * Checks IPC::Socket and IPC::Channel against bytes built by hand, so that the wire format itself
 * is fixed and not just a round trip. Message makes what goes into SendMsg; Prefix and Frame make
 * the bytes that should come out of it, or that Inject feeds to RecvMsg. Refusals are read through
 * DropMessage as the text of the error. Where descriptors travel, some tests also compare the open
 * ones before and after, since whatever the kernel hands to a receiver stays open until it is
 * closed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "abi/ipc/datagram.h"
#include "abi/ipc/dispatcher.h"
#include "abi/ipc/shared_memory.h"
#include "support/descriptors.h"
#include "support/drop.h"

using namespace std::literals;
using Testing::DropMessage;

namespace {

constexpr uint32_t MAGIC = 0xD3C0DE01;

/// A Socket, and the bare descriptor of its peer.
struct Wire {
    Wire() {
        auto [ours, theirs] = IPC::Socket::CreatePair();
        socket = IPC::Socket(std::move(ours));
        peer = std::move(theirs);
    }

    /// Sends the bytes from the peer, with that many descriptors attached.
    void Inject(std::string bytes, size_t descriptors = 0) const {
        // Each int starts as STDERR_FILENO and the cmsghdr then covers the first ones, which
        // leaves the descriptor list filled in. The kernel opens a new descriptor in the receiver
        // for each, so one that is not closed can be noticed.
        std::vector<int> control(CMSG_SPACE(descriptors * sizeof(int)) / sizeof(int), STDERR_FILENO);
        iovec segment{bytes.data(), bytes.size()};
        msghdr header{.msg_iov = &segment, .msg_iovlen = 1};
        if (descriptors > 0) {
            const cmsghdr rights{CMSG_LEN(descriptors * sizeof(int)), SOL_SOCKET, SCM_RIGHTS};
            std::memcpy(control.data(), &rights, sizeof(rights));
            header.msg_control = control.data();
            header.msg_controllen = control.size() * sizeof(int);
        }
        sendmsg(peer.Get(), &header, MSG_NOSIGNAL);
    }

    /// Everything that the socket has sent.
    std::string Sent() const {
        std::string sent;
        char buffer[1024];
        for (ssize_t size; (size = recv(peer.Get(), buffer, sizeof(buffer), MSG_DONTWAIT)) > 0;)
            sent.append(buffer, size);
        return sent;
    }

    IPC::Socket socket;
    UniqueFd peer;
};

std::string Prefix(uint64_t size, uint64_t handles = 0) {
    return std::string(AsText(BytesOf(IPC::DatagramPrefix{size, handles})));
}

/// `rest` is the "more" byte and the payload.
std::string Frame(uint64_t handles, std::string_view block, std::string_view rest, uint32_t magic = MAGIC) {
    // The last two words stay zero. The size in the prefix leaves out the prefix's own 16 bytes:
    // one socket entry and "\0b" give 16 + 5 + 2 = 23, in a frame of 39 bytes.
    const std::array<uint32_t, 4> header{magic, static_cast<uint32_t>(block.size())};
    return Prefix(16 + block.size() + rest.size(), handles).append(AsText(BytesOf(header))).append(block).append(rest);
}

Util::Writer Message(std::string_view bytes, const std::vector<IPC::FileDesc>& handles = {}) {
    Util::Writer writer;
    writer.WriteData(bytes.data(), bytes.size());
    for (const IPC::FileDesc& handle : handles)
        writer.AppendHandle(handle);
    return writer;
}

const std::string SOCKET_ENTRY = "\x0D\0\0\0\0"s;

} // namespace

TEST(Socket, CutsMessagesIntoDatagrams) {
    const std::string full(4096, 'x');
    const IPC::FileDesc end{STDERR_FILENO, IPC::DescKind::SOCKET};
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += SOCKET_ENTRY;
    // The "more" byte is 1 when another datagram follows: 4097 bytes make two datagrams, exactly
    // 4096 make one. A sent block ends in 0xFF and is filled with zeros to a multiple of 16:
    // entries of 9 and 13 bytes and the end mark make 23, so nine zeros follow. Eight descriptors
    // fit in a datagram, and the ninth travels in another with no payload.
    const std::pair<Util::Writer, std::string> cases[] = {
        {Message(""), ""},
        {Message(full), Frame(0, "", '\0' + full)},
        {Message(full + 'y'), Frame(0, "", '\1' + full) + Frame(0, "", "\0y"sv)},
        {Message("z",
                 {{STDERR_FILENO, IPC::DescKind::HOST_FILE, 1}, {STDERR_FILENO, IPC::DescKind::SHARED_MEMORY, 0x302}}),
         Frame(2, "\2\0\0\0\0\1\0\0\0\7\0\0\0\0\2\3\0\0\0\0\0\0\xFF"s + std::string(9, '\0'), "\0z"sv)},
        {Message("z", std::vector(9, end)), Frame(8, eight + '\xFF' + std::string(7, '\0'), "\1z") +
                                                Frame(1, SOCKET_ENTRY + '\xFF' + std::string(10, '\0'), "\0"sv)},
    };
    for (const auto& [message, expected] : cases) {
        Wire wire;
        wire.socket.SendMsg(message);
        EXPECT_EQ(wire.Sent(), expected);
    }
}

TEST(Socket, CarriesAMegabyteAndNineDescriptorsBetweenThreads) {
    std::string text(1 << 20, '\0');
    // 4096 leaves a remainder of 80 when divided by 251, so neighbouring datagrams start at
    // different points of the pattern and a lost or swapped one shows.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i % 251);
    Util::Writer message = Message(text);
    std::vector<IPC::SharedMemory> regions;
    for (uint8_t i = 0; i < 9; ++i) {
        regions.push_back(IPC::SharedMemory::Create(1));
        regions.back().Data()[0] = std::byte{i};
        message.Write<IPC::SharedMemory>(regions.back());
    }

    Wire wire;
    // A megabyte can outgrow the kernel's buffer, so sending and receiving on one thread could
    // block for good. Being declared later, the thread is joined before the wire and the message
    // are destroyed.
    const std::jthread sender([&] { IPC::Socket(std::move(wire.peer)).SendMsg(message); });
    Util::Reader received = wire.socket.RecvMsg();
    EXPECT_TRUE(AsText(received.ReadInPlace(text.size())) == text);
    for (uint8_t i = 0; i < 9; ++i) {
        const auto region = received.Read<IPC::SharedMemory>();
        EXPECT_EQ(region.Data()[0], std::byte{i});
        EXPECT_EQ(fcntl(region.Desc().fd, F_GETFD), FD_CLOEXEC);
    }
    received.ExpectEnd();
}

TEST(Socket, GivesEachWaitingMessageItsOwnDescriptorsAndClosesTheRest) {
    Wire wire;
    const auto before = Testing::OpenDescriptors();
    const std::string split = Frame(2, SOCKET_ENTRY + SOCKET_ENTRY, "\0d"sv);
    wire.Inject(Frame(0, "", "\0a"sv));
    // Five descriptors arrive where the prefix claims one, so four must be closed; the next frame
    // claims none and its single descriptor must not end up in a neighbouring message.
    wire.Inject(Frame(1, SOCKET_ENTRY, "\0b"sv), 5);
    wire.Inject(Frame(0, "", "\0c"sv), 1);
    // The descriptors come with the first 7 bytes, before even the prefix is whole, and must be
    // kept until the rest arrives.
    wire.Inject(split.substr(0, 7), 2);
    wire.Inject(split.substr(7));
    for (auto [letter, handles] : {std::pair{'a', 0u}, {'b', 1u}, {'c', 0u}, {'d', 2u}}) {
        Util::Reader message = wire.socket.RecvMsg();
        EXPECT_EQ(message.Read<char>(), letter);
        EXPECT_EQ(message.HandlesLeft(), handles) << letter;
    }
    EXPECT_EQ(Testing::OpenDescriptors(), before);
}

TEST(Socket, DropsOnBadDatagramsAndKeepsNoDescriptor) {
    const std::string truncated = "IPC: Recieved truncated message", header = "IPC: Message with invalid header";
    std::string longBlock = Frame(0, "", "\0"sv);
    // The block size is at byte 20, after 16 bytes of prefix and 4 of magic. It now claims two
    // bytes where one is left.
    longBlock[20] = 2;
    // An entry is a tag and four bytes of flags, then four bytes of mode for tag 2 or eight of
    // size for tag 7; the "missing" cases for these fields stop one byte short. As one descriptor
    // is sent along, a count of 2 is a truncated datagram, while two entries with a count of 1
    // lack a descriptor.
    const std::pair<std::string, std::string> cases[] = {
        {"", "IPC: Socket closed by remote end"},
        {Prefix(0), "IPC: Socket closed by remote end"},
        {"short", "IPC: Failed to receive message: Message too long"},
        {Prefix(20) + "short", truncated},
        {Frame(0, "", std::string(131321, '\0')), truncated},
        {Frame(2, "", "\0"sv), truncated},
        {Frame(1, SOCKET_ENTRY, ""), truncated},
        {Prefix(5) + "short", header},
        {Frame(0, "", "\0"sv, MAGIC + 1), header},
        {longBlock, header},
        {Frame(1, "\5", "\0"sv), "IPC: Unrecognized descriptor tag in message: 05"},
        {Frame(1, "\x0D...", "\0"sv), "IPC: Descriptor flags missing from message"},
        {Frame(1, "\2....123", "\0"sv), "IPC: Host file mode missing from message"},
        {Frame(1, "\7....1234567", "\0"sv), "IPC: Shared memory size missing from message"},
        {Frame(1, SOCKET_ENTRY + SOCKET_ENTRY, "\0"sv), "IPC: Descriptor missing from message"},
        {Frame(1, SOCKET_ENTRY, "\1"), "IPC: Socket closed by remote end"},
    };
    for (const auto& [bytes, expected] : cases) {
        Wire wire;
        const auto before = Testing::OpenDescriptors();
        wire.Inject(bytes, 1);
        // Ends the stream, so that a RecvMsg still waiting for bytes, as after the final "more"
        // byte of 1, returns instead of hanging.
        shutdown(wire.peer.Get(), SHUT_WR);
        EXPECT_EQ(DropMessage([&] { wire.socket.RecvMsg(); }), expected);
        EXPECT_EQ(Testing::OpenDescriptors(), before) << expected;
    }
}

TEST(Socket, RefusesAMessageWithoutEnd) {
    Wire wire;
    const std::string datagram = Frame(0, "", std::string(1 << 17, '\1'));
    const std::jthread babbler([&] {
        while (send(wire.peer.Get(), datagram.data(), datagram.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    EXPECT_EQ(DropMessage([&] { wire.socket.RecvMsg(); }), "IPC: Size out of range in message");
    // Closing this end makes the babbler's send fail. Otherwise it could block in send for good,
    // and the join at the end of the test with it.
    wire.socket = {};
}

TEST(Socket, DoesNotWaitForeverOnItsPeer) {
    Wire wire;
    wire.socket.SetTimeout(10);
    const auto send = [&](const Util::Writer& message) { return DropMessage([&] { wire.socket.SendMsg(message); }); };
    EXPECT_EQ(DropMessage([&] { wire.socket.RecvMsg(); }), "IPC: Timed out while waiting for VM message");
    EXPECT_EQ(send(Message("x", {{}})), "IPC: Tried to send an invalid handle");
    EXPECT_EQ(send(Message(std::string(16 << 20, 'x'))),
              "IPC: Failed to send message: Resource temporarily unavailable");

    // The peer goes with bytes still unread, which Linux can report as ECONNRESET instead of an
    // end of file; the drop must read the same.
    wire.peer.Reset();
    EXPECT_EQ(DropMessage([&] { wire.socket.RecvMsg(); }), "IPC: Socket closed by remote end");
    EXPECT_EQ(send(Message("x")), "IPC: Failed to send message: Broken pipe");
}

TEST(Channel, NestsCallsOnlyInsideThoseThatAreAnswered) {
    using AskMsg = IPC::SyncMessage<IPC::Id<1, 2>, IPC::Args<int32_t, std::string>, IPC::Reply<std::string, int32_t>>;
    using TellMsg = IPC::Message<IPC::Id<1, 3>>;

    struct Side final : IPC::Channel::Listener {
        void OnMessage(uint32_t id, Util::Reader reader) override {
            IPC::Dispatcher call(id, reader, channel);
            call.On<AskMsg>(
                [&](int n, const std::string& text) { return channel.SendMsg<AskMsg>(*this, n + 1, text); });
            call.On<TellMsg>([&] { channel.SendMsg<AskMsg>(*this, 0, ""); });
        }
        IPC::Channel channel;
    } side;
    Wire wire;
    side.channel.Reset(std::move(wire.socket));
    IPC::Socket peer(std::move(wire.peer));

    // All that the channel will read is queued first, so one thread can play both ends. The call
    // with 1 waits for its reply and meets the peer's call with 2; the handler asks again with 3
    // and takes the first reply, "i" and 7, which then answers the peer. Only after that does the
    // outer call get "o" and 5.
    peer.SendMsg(IPC::Encode<AskMsg>(2, "z"));
    peer.SendMsg(Message("\xFF\xFF\xFF\xFF\1\0\0\0i\7\0\0\0"sv));
    peer.SendMsg(Message("\xFF\xFF\xFF\xFF\1\0\0\0o\5\0\0\0ignored"sv));
    EXPECT_EQ(side.channel.SendMsg<AskMsg>(side, 1, "y"), std::tuple("o"s, 5));
    for (auto expected :
         {"\2\0\1\0\1\0\0\0\1\0\0\0y"sv, "\2\0\1\0\3\0\0\0\1\0\0\0z"sv, "\xFF\xFF\xFF\xFF\1\0\0\0i\7\0\0\0"sv}) {
        Util::Reader sent = peer.RecvMsg();
        EXPECT_EQ(AsText(sent.ReadInPlace(sent.BytesLeft())), expected);
    }

    // Each message arrives while an outer call waits for its reply, and after a drop the next call
    // must get through again. The second has both a byte and a handle too many, and the byte is
    // reported first.
    const std::pair<Util::Writer, std::string> refusals[] = {
        {IPC::Encode<TellMsg>(),
         "Attempting to send a SyncMessage while handling a Message or in VM toplevel with id: 0x10002"},
        {Message("\3\0\1\0x"sv, {{STDERR_FILENO}}), "Reader: Unread bytes at end of message"},
        {Message("\3\0\1\0"sv, {{STDERR_FILENO}}), "Reader: Unread handles at end of message"},
        {Message("\3"), "IPC: Unexpected end of message"},
    };
    for (const auto& [message, expected] : refusals) {
        peer.SendMsg(message);
        EXPECT_EQ(DropMessage([&] { side.channel.SendMsg<AskMsg>(side, 1, ""); }), expected);
    }
}

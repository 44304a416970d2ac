#include <random>

#include <zlib.h>

#include "engine/core/cvar_registry.h"
#include "engine/network/config.h"
#include "engine/network/netchan.h"
#include "engine/network/open_sockets.h"
#include "engine/network/packet.h"
#include "engine/network/socket_address.h"
#include "harness/bench.h"

namespace {

constexpr int MESSAGE_BYTES = 16'000;
constexpr int REPEATS = 100;

/// 45% zeros, 35% small values and 20% noise.
Bytes GameLikeBytes() {
    std::mt19937 random(1);
    Bytes bytes(MESSAGE_BYTES);
    for (std::byte& byte : bytes) {
        uint32_t share = random() % 100;
        byte = std::byte(share < 45 ? 0 : share < 80 ? 1 + random() % 15 : random());
    }
    return bytes;
}

/// Runs one whole raw stream through deflate or inflate, and returns the size of the result.
size_t Pump(z_stream& stream, int (*step)(z_streamp, int), ByteSpan in, std::span<std::byte> out) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    Bench::Check(step(&stream, Z_FINISH) == Z_STREAM_END, "zlib did not finish");
    return stream.total_out;
}

/// The same bytes, coded and decoded by the engine and by zlib.
struct Coders {
    Coders() {
        deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_HUFFMAN_ONLY);
        inflateInit2(&inflater, -MAX_WBITS);
        Encode();
        Deflate();
    }
    ~Coders() {
        deflateEnd(&deflater);
        inflateEnd(&inflater);
    }

    void Encode() {
        MSG_Init(msg, msg.storage);
        MSG_WriteData(msg, plain);
    }
    void Decode() {
        MSG_BeginReading(msg);
        MSG_ReadData(msg, decoded);
    }
    void Deflate() {
        deflateReset(&deflater);
        deflatedSize = Pump(deflater, deflate, plain, deflated);
    }
    void Inflate() {
        inflateReset(&inflater);
        Pump(inflater, inflate, ByteSpan(deflated).first(deflatedSize), inflated);
    }

    Bench::Figures Compare(void (Coders::*ours)(), void (Coders::*yardstick)()) {
        auto repeat = [this](void (Coders::*step)()) {
            return [this, step] {
                for (int i = 0; i < REPEATS; i++)
                    (this->*step)();
            };
        };
        Bench::Figures figures = Bench::Compare(repeat(ours), repeat(yardstick));
        Decode();
        Inflate();
        Bench::Check(decoded == plain && inflated == plain, "the bytes did not come back");
        return figures;
    }

    Bytes plain = GameLikeBytes(), decoded = Bytes(MESSAGE_BYTES), inflated = decoded, deflated = Bytes(MAX_MSGLEN);
    size_t deflatedSize = 0;
    MessageBuffer msg;
    z_stream deflater{}, inflater{};
};

const Bench::Case encode("huffman-encode", 0.7, [] { return Coders().Compare(&Coders::Encode, &Coders::Deflate); });
const Bench::Case decode("huffman-decode", 1.0, [] { return Coders().Compare(&Coders::Decode, &Coders::Inflate); });

const Bench::Case netchan("netchan", 1.25, [] {
    constexpr int PACKETS = 5000;
    Cvar::SetValue("net_ip", "127.0.0.1");
    Cvar::SetValue("net_enabled", "1");
    NET_Config(true);

    Bytes payload(1200, std::byte{7});
    netchan_t sender, receiver;
    Netchan_Setup(sender, NETSRC_CLIENT, openSockets.ip_socket.address, 0);
    Netchan_Setup(receiver, NETSRC_SERVER, openSockets.ip_socket.address, 0);
    Sys::PacketEvent packet;
    auto ours = [&] {
        for (int i = 0; i < PACKETS; i++) {
            Netchan_Transmit(sender, payload);
            while (!NET_GetPacket(packet)) {
            }
            Bench::Check(Netchan_Process(receiver, packet.message) && packet.message.Unread().size() == payload.size(),
                         "a message was lost");
        }
    };

    int fd = openSockets.ip_socket.fd.Get();
    SocketAddress to(openSockets.ip_socket.address), from;
    auto bare = [&] {
        for (int i = 0; i < PACKETS; i++) {
            sendto(fd, payload.data(), payload.size(), 0, &to.any, to.size);
            while (recvfrom(fd, packet.message.data, MAX_MSGLEN, 0, &from.any, &from.size) < 0) {
            }
        }
    };
    return Bench::Compare(ours, bare);
});

} // namespace

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "engine/core/cvar_registry.h"
#include "engine/network/config.h"
#include "engine/network/message.h"
#include "engine/network/message_code.h"
#include "engine/network/netchan.h"
#include "engine/network/open_sockets.h"
#include "engine/network/packet.h"
#include "engine/network/socket_address.h"
#include "harness/bench.h"

namespace {

constexpr int MESSAGES = 2000;
constexpr int MESSAGE_BYTES = 800;

struct Field {
    uint32_t value;
    int bits;
};

/// Fields as a snapshot's delta coding writes them: mostly flags of one bit, then small numbers, entity numbers,
/// coordinates and whole words, about 800 bytes of them once coded.
std::vector<Field> SnapshotLikeFields() {
    constexpr Field KINDS[] = {{1, 1}, {1, 1},    {0, 1},     {0, 1},   {0, 1},
                               {5, 8}, {300, 10}, {1200, 13}, {40, 16}, {0, 32}};
    std::mt19937 random(1);
    std::vector<Field> fields;
    for (size_t bits = 0; bits < MESSAGE_BYTES * 8 * 24 / 25;) {
        Field field = KINDS[random() % std::size(KINDS)];
        if (field.bits > 1)
            field.value = field.bits == 32 ? random() : field.value + random() % 64;
        fields.push_back(field);
        bits += field.bits;
    }
    return fields;
}

/// The floor: the same fixed code with nothing around it, each code from a table on the way out, and each byte from a
/// table of every run of 11 bits on the way in.
class BareCoder {
public:
    BareCoder() {
        for (size_t symbol = 0; symbol < MESSAGE_CODES.size(); symbol++) {
            const HuffmanCode code = MESSAGE_CODES[symbol];
            for (uint32_t rest = 0; rest < 1u << (MAX_CODE_BITS - code.length); rest++)
                decode_[code.bits | rest << code.length] = {static_cast<uint16_t>(symbol), code.length};
        }
    }

    /// Returns the bits written; the buffer must have 8 bytes to spare.
    size_t Encode(std::span<const Field> fields, std::byte* out) const {
        std::byte* const start = out;
        uint64_t pending = 0;
        int count = 0;
        const auto put = [&](uint64_t bits, int length) {
            pending |= bits << count;
            count += length;
            if (count >= 32) {
                std::memcpy(out, &pending, sizeof(pending));
                out += 4;
                pending >>= 32;
                count -= 32;
            }
        };
        for (const Field& field : fields) {
            const int odd = field.bits & 7;
            put(field.value & ((1u << odd) - 1), odd);
            for (int at = odd; at < field.bits; at += 8) {
                const HuffmanCode code = MESSAGE_CODES[field.value >> at & 0xFF];
                put(code.bits, code.length);
            }
        }
        std::memcpy(out, &pending, sizeof(pending));
        return size_t(out - start) * 8 + count;
    }

    /// The input must have 8 bytes to spare. Returns the sum of the fields, so that nothing is left out.
    uint64_t Decode(std::span<const int> widths, const std::byte* in) const {
        uint64_t sum = 0;
        size_t bit = 0;
        for (const int bits : widths) {
            uint64_t stream;
            std::memcpy(&stream, in + (bit >> 3), sizeof(stream));
            stream >>= bit & 7;
            const int odd = bits & 7;
            uint32_t value = stream & ((1u << odd) - 1);
            int length = odd;
            for (int at = odd; at < bits; at += 8) {
                const Decoded code = decode_[(stream >> length) & ((1u << MAX_CODE_BITS) - 1)];
                value |= uint32_t{code.symbol} << at;
                length += code.length;
            }
            bit += length;
            sum += value;
        }
        return sum;
    }

private:
    struct Decoded {
        uint16_t symbol;
        uint16_t length;
    };
    std::array<Decoded, 1 << MAX_CODE_BITS> decode_;
};

/// The fields of many messages, written and read by the engine's messages and by the bare coder.
struct Coders {
    Coders() {
        for (const Field& field : fields) {
            widths.push_back(field.bits);
            sum += field.value;
        }
        Encode();
        BareEncode();
        Bench::Check(msg.cursize >= MESSAGE_BYTES * 9 / 10 && msg.cursize <= MESSAGE_BYTES * 11 / 10,
                     Str::Format("a message of %d bytes is not of the size of a snapshot", msg.cursize));
        Bench::Check(
            bareBits / 8 + 1 == size_t(msg.cursize) && std::equal(msg.data, msg.data + msg.cursize, bare.begin()),
            "the bare coder wrote other bytes");
    }

    void Encode() {
        for (int m = 0; m < MESSAGES; m++) {
            MSG_Init(msg, msg.storage);
            for (const Field& field : fields)
                MSG_WriteBits(msg, static_cast<int32_t>(field.value), field.bits);
            Bench::Check(!msg.overflowed, "the message overflowed");
        }
    }
    void Decode() {
        for (int m = 0; m < MESSAGES; m++) {
            MSG_BeginReading(msg);
            uint64_t read = 0;
            for (const int bits : widths)
                read += static_cast<uint32_t>(MSG_ReadBits(msg, bits));
            Bench::Check(read == sum && !msg.RanOut(), "the fields did not come back");
        }
    }
    void BareEncode() {
        for (int m = 0; m < MESSAGES; m++)
            bareBits = coder.Encode(fields, bare.data());
        Bench::DoNotOptimize(bare.data());
    }
    void BareDecode() {
        for (int m = 0; m < MESSAGES; m++)
            Bench::Check(coder.Decode(widths, bare.data()) == sum, "the bare coder read other fields");
    }

    Bench::Figures Compare(void (Coders::*ours)(), void (Coders::*yardstick)()) {
        return Bench::Compare([&] { (this->*ours)(); }, [&] { (this->*yardstick)(); });
    }

    const std::vector<Field> fields = SnapshotLikeFields();
    std::vector<int> widths;
    uint64_t sum = 0;
    MessageBuffer msg;
    BareCoder coder;
    std::array<std::byte, MAX_MSGLEN> bare{};
    size_t bareBits = 0;
};

// On the heap, whose addresses keep their place in a page from run to run, unlike the stack's.
const Bench::Case encode("huffman-encode", 1.9,
                         [] { return std::make_unique<Coders>()->Compare(&Coders::Encode, &Coders::BareEncode); });
const Bench::Case decode("huffman-decode", 1.25,
                         [] { return std::make_unique<Coders>()->Compare(&Coders::Decode, &Coders::BareDecode); });

const Bench::Case netchan("netchan", 1.15, [] {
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
            const ssize_t sent = sendto(fd, payload.data(), payload.size(), 0, &to.any, to.size);
            ssize_t received;
            while ((received = recvfrom(fd, packet.message.data, MAX_MSGLEN, 0, &from.any, &from.size)) < 0) {
            }
            Bench::Check(sent == static_cast<ssize_t>(payload.size()) && received == sent, "a datagram was lost");
        }
    };
    return Bench::Compare(ours, bare);
});

} // namespace

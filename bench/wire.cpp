/*
 * Times the engine's message coding, snapshot writing and packet channel against minimal versions
 * of the same work, and hands the figures to the bench harness. The constants near the end
 * register the cases. The two coding cases build their data from fixed random seeds, write it with
 * the engine and with a bare coder, and require equal bytes before a comparison starts, so that
 * both sides do the same job. The decoding case then reads one message over and over, while the
 * encoding case writes a snapshot afresh each round. The channel case sends packets over loopback,
 * both by the engine's channel and by plain system calls.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "engine/core/cvar_registry.h"
#include "engine/network/config.h"
#include "engine/network/delta.h"
#include "engine/network/message.h"
#include "engine/network/message_code.h"
#include "engine/network/netchan.h"
#include "engine/network/open_sockets.h"
#include "engine/network/packet.h"
#include "engine/network/snapshot_head.h"
#include "engine/network/socket_address.h"
#include "harness/bench.h"

namespace {

// Rounds in one timed call. Both sides of a comparison must use the same count, or their times do
// not relate.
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
    // A fixed seed and plain remainders give the same fields in each run: the standard fixes the
    // output of mt19937, but not that of its distributions.
    std::mt19937 random(1);
    std::vector<Field> fields;
    // Counts uncoded bits and stops at 800 * 8 * 24 / 25 = 6144, which is 768 bytes. The rest is
    // room for what the code adds, and Coders checks the coded size. The last field can pass the
    // limit by up to 31 bits.
    for (size_t bits = 0; bits < MESSAGE_BYTES * 8 * 24 / 25;) {
        Field field = KINDS[random() % std::size(KINDS)];
        // The random part must stay within the width: a field of 13 bits holds up to 8191, and its
        // value reaches at most 1200 + 63 = 1263. A larger one would lose its top bits on the
        // wire, and the sum of the fields read would not match.
        if (field.bits > 1)
            field.value = field.bits == 32 ? random() : field.value + random() % 64;
        fields.push_back(field);
        bits += field.bits;
    }
    return fields;
}

/// The floor of writing the fixed code: the odd bits of a field as they are, then a code from a table for each whole
/// byte, into a word that is stored 32 bits at a time. The buffer must have 8 bytes to spare.
class BareWriter {
public:
    explicit BareWriter(std::byte* out) : start_(out), out_(out) {}

    void Field(uint32_t value, int bits) {
        // The low bits that do not fill a byte go first. A field of 13 bits with the value 1263
        // goes as 15 in 5 plain bits, then as the code of the byte 1263 >> 5 = 39.
        const int odd = bits & 7;
        Put(value & ((1u << odd) - 1), odd);
        for (int at = odd; at < bits; at += 8) {
            const HuffmanCode code = MESSAGE_CODES[value >> at & 0xFF];
            Put(code.bits, code.length);
        }
    }

    /// Up to 32 bits that go as they are.
    void Put(uint64_t bits, int length) {
        // Fewer than 32 bits are pending on entry, so 32 more still fit in the 64. Bits above the
        // length must be zero, since they would be mixed into what is written next.
        pending_ |= bits << count_;
        count_ += length;
        if (count_ >= 32) {
            // Stores all 8 bytes but moves on by 4, so the next store overwrites the upper half.
            // That is why the buffer needs spare bytes. Copying the word as it is puts the low
            // bits first on a little-endian host.
            std::memcpy(out_, &pending_, sizeof(pending_));
            out_ += 4;
            pending_ >>= 32;
            count_ -= 32;
        }
    }

    /// Returns the bits written.
    size_t Finish() {
        // Stores the up to 31 bits still pending, with zeros after them, so the last byte is
        // padded with zeros as the comparison of the bytes expects.
        std::memcpy(out_, &pending_, sizeof(pending_));
        return size_t(out_ - start_) * 8 + count_;
    }

private:
    std::byte* start_;
    std::byte* out_;
    uint64_t pending_ = 0;
    int count_ = 0;
};

/// The floor: the same fixed code with nothing around it, each code from a table on the way out, and each byte from a
/// table of every run of 11 bits on the way in.
class BareCoder {
public:
    BareCoder() {
        // A code sits in the low bits of the index, and each value of the bits above it gets the
        // same entry. With runs of 11 bits, a code of 8 bits fills 1 << 3 = 8 entries.
        for (size_t symbol = 0; symbol < MESSAGE_CODES.size(); symbol++) {
            const HuffmanCode code = MESSAGE_CODES[symbol];
            for (uint32_t rest = 0; rest < 1u << (MAX_CODE_BITS - code.length); rest++)
                decode_[code.bits | rest << code.length] = {static_cast<uint16_t>(symbol), code.length};
        }
    }

    /// Returns the bits written; the buffer must have 8 bytes to spare.
    size_t Encode(std::span<const Field> fields, std::byte* out) const {
        BareWriter writer(out);
        for (const Field& field : fields)
            writer.Field(field.value, field.bits);
        return writer.Finish();
    }

    /// The input must have 8 bytes to spare. Returns the sum of the fields, so that nothing is left out.
    uint64_t Decode(std::span<const int> widths, const std::byte* in) const {
        uint64_t sum = 0;
        size_t bit = 0;
        for (const int bits : widths) {
            uint64_t stream;
            // One load is enough for a whole field: after the shift at least 57 bits are left, and
            // the longest field, 32 bits in four codes of up to 11, takes 44.
            std::memcpy(&stream, in + (bit >> 3), sizeof(stream));
            stream >>= bit & 7;
            const int odd = bits & 7;
            uint32_t value = stream & ((1u << odd) - 1);
            int length = odd;
            for (int at = odd; at < bits; at += 8) {
                // Looks up more bits than the code may have. The entry's length tells how many
                // belong to it, and the rest stay for the next byte.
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

/// That the bare coder wrote the message's bytes.
void CheckSameBytes(const msg_t& msg, std::span<const std::byte> bare, size_t bareBits) {
    // The engine's size is one byte more than the whole bytes written, even when the bits end on a
    // byte: 80 bits make 11 bytes. The sizes are compared first, so the bytes are compared only
    // when both lengths agree.
    Bench::Check(bareBits / 8 + 1 == size_t(msg.cursize) && std::equal(msg.data, msg.data + msg.cursize, bare.begin()),
                 "the bare coder wrote other bytes");
}

/// The fields of a message, written by the engine's messages and by the bare coder, and read many times by both.
struct Coders {
    // Writes the message once with each coder, which must come before Decode and BareDecode, as
    // they only read it. The sum of the fields is kept in 64 bits and is what both readers are
    // checked against.
    Coders() {
        for (const Field& field : fields) {
            widths.push_back(field.bits);
            sum += field.value;
        }
        Encode();
        BareEncode();
        Bench::Check(msg.cursize >= MESSAGE_BYTES * 9 / 10 && msg.cursize <= MESSAGE_BYTES * 11 / 10,
                     Str::Format("a message of %d bytes is not of the size of a snapshot", msg.cursize));
        CheckSameBytes(msg, bare, bareBits);
    }

    void Encode() {
        MSG_Init(msg, msg.storage);
        for (const Field& field : fields)
            MSG_WriteBits(msg, static_cast<int32_t>(field.value), field.bits);
        Bench::Check(!msg.overflowed, "the message overflowed");
    }
    void Decode() {
        for (int m = 0; m < MESSAGES; m++) {
            // Goes back to the start of the same message. Without this, the second round would
            // read on past the fields.
            MSG_BeginReading(msg);
            uint64_t read = 0;
            // The cast keeps a field with its top bit set from being widened as a negative number,
            // which would spoil the 64-bit sum.
            for (const int bits : widths)
                read += static_cast<uint32_t>(MSG_ReadBits(msg, bits));
            Bench::Check(read == sum && !msg.RanOut(), "the fields did not come back");
        }
    }
    void BareEncode() { bareBits = coder.Encode(fields, bare.data()); }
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

/// A snapshot as the server writes one to a client: the message's head, the snapshot's, the player state coded against
/// the acknowledged one, and the entities: most changed, some come into sight, a few gone and a few standing still.
struct SnapshotContent {
    // CHANGED also covers an entity that stands still: its two states are equal, and the coders
    // then write nothing for it.
    enum Kind { CHANGED, NEW, REMOVED };
    struct Entity {
        entityState_t from, to;
        Kind kind;
    };

    int commandSequence = 4711;
    int serverTime = 123450;
    int deltaNum = 3;
    int flags = 4;
    std::array<uint8_t, 3> areaBits = {0xFE, 0xFF, 0x03};
    OpaquePlayerState fromPlayer{}, toPlayer{};
    std::vector<Entity> entities;
    // Counts those that stand still, though they take no bytes, but not the removed ones: of 48
    // entities 5 are removed, which leaves 43.
    int entityCount = 0;
};

/// A player state as a game describes one: what changes most first, then the rest, with two blocks of stats.
std::vector<netField_t> PlayerTable() {
    // Offsets are in bytes, and a negative width marks a signed field. A block covers 16 words of
    // 4 bytes, so the stats at 116 end at 180, where the ammo begins. The order matters for size,
    // since fields after the last changed one are not sent.
    constexpr int32_t FLOAT = netField_t::FLOAT, BLOCK = netField_t::BLOCK;
    return {{"commandTime", 112, 32},      {"origin[0]", 0, FLOAT},
            {"origin[1]", 4, FLOAT},       {"origin[2]", 8, FLOAT},
            {"velocity[0]", 20, FLOAT},    {"velocity[1]", 24, FLOAT},
            {"velocity[2]", 28, FLOAT},    {"viewAngles[0]", 100, FLOAT},
            {"viewAngles[1]", 104, FLOAT}, {"weaponTime", 32, -16},
            {"eventSequence", 36, 8},      {"event", 40, 8},
            {"onGround", 44, 1},           {"stats", 116, BLOCK},
            {"deltaAngles[0]", 88, 16},    {"deltaAngles[1]", 92, 16},
            {"viewHeight", 80, -8},        {"clientNum", 84, 8},
            {"ammo", 180, BLOCK},          {"weapon", 244, 8},
            {"movementFlags", 248, 16}};
}

float Coordinate(std::mt19937& random) {
    // Gives -1000 to 999.75 in steps of a quarter, so that most coordinates have a fraction and
    // need the long form of a float.
    return static_cast<float>(random() % 8000) / 4.0f - 1000.0f;
}

SnapshotContent MakeSnapshot(int entities) {
    std::mt19937 random(2);
    SnapshotContent snapshot;
    OpaquePlayerState& from = snapshot.fromPlayer;
    from.origin = {Coordinate(random), Coordinate(random), 24};
    from.clientNum = 3;
    from.viewHeight = 26;
    from.commandTime = 123300;
    OpaquePlayerState& to = snapshot.toPlayer;
    to = from;
    to.commandTime = 123446;
    to.origin += Vec3(3.25f, -1.5f, 0);
    // The game's words are plain 32-bit integers, so a float goes in by its bit pattern. A
    // conversion would store 64, which read as a float is another number.
    to.gameWords[0] = std::bit_cast<int32_t>(64.5f);
    to.gameWords[1] = std::bit_cast<int32_t>(-20.0f);
    to.viewAngles = {12.5f, 270.75f, 0};
    to.moreGameWords[2] = 85;
    to.moreGameWords[17] = 30;

    for (int n = 0; n < entities; n++) {
        const int number = 64 + n * 3;
        SnapshotContent::Entity entity{{.number = number}, {.number = number}, SnapshotContent::CHANGED};
        entityState_t& old = entity.from;
        old.eType = 1 + static_cast<int>(random() % 5);
        old.pos.trType = 2;
        old.pos.trTime = 120000 + static_cast<int>(random() % 3000);
        old.pos.trBase = {Coordinate(random), Coordinate(random), Coordinate(random)};
        old.origin = old.pos.trBase;
        old.modelindex = static_cast<int>(random() % 200);
        old.solid = 0x101010;
        entityState_t& now = entity.to;
        // Starts as a copy, so that only what the cases below alter counts as a change.
        now = old;
        switch (n % 10) {
        case 0: // comes into sight, coded against a baseline
            // This also clears what old refers to, but the new state was copied before and keeps
            // its values. Each of its fields that is not zero is now a change.
            entity.from = {.number = number};
            entity.kind = SnapshotContent::NEW;
            break;
        case 1: // gone
            entity.kind = SnapshotContent::REMOVED;
            break;
        case 2: // stands still
            break;
        case 3: // an event
            now.event = 1 + static_cast<int>(random() % 60);
            now.eventParm = static_cast<int>(random() % 256);
            now.eventSequence = old.eventSequence + 1;
            [[fallthrough]];
        default: // moves
            now.pos.trTime = old.pos.trTime + 50;
            now.pos.trBase += Vec3(Coordinate(random) / 64, Coordinate(random) / 64, 0);
            // Whole numbers can take the short form of a float, while the base above mostly needs
            // the long one, so both forms are exercised.
            now.origin = glm::floor(now.pos.trBase);
            if (n % 4 == 0)
                now.legsAnim = static_cast<int>(random() % 1024);
        }
        snapshot.entityCount += entity.kind != SnapshotContent::REMOVED;
        snapshot.entities.push_back(entity);
    }
    return snapshot;
}

/// The floor of coding a snapshot: each record's fields compared in the order of the wire and the changes written with
/// the bare writer, into the same bytes as the engine's.
class BareSnapshotCoder {
public:
    BareSnapshotCoder() {
        // Keeps the order of the engine's table, which is the order on the wire. Offsets become
        // indexes of 32-bit words, so the fields must start on multiples of 4.
        for (const netField_t& field : EntityStateFields())
            entityFields_.push_back({field.offset / 4, field.bits});
        for (const netField_t& field : PlayerStateFields())
            playerFields_.push_back({field.offset / 4, field.bits});
    }

    /// Returns the bits written; the buffer must have 8 bytes to spare.
    size_t Encode(const SnapshotContent& snapshot, std::byte* out) const {
        // The steps must follow SnapshotCoders::Write one for one. A change to one of them alone
        // makes the comparison of the bytes fail.
        BareWriter writer(out);
        writer.Field(snapshot.commandSequence, 32);
        writer.Field(svc_snapshot, 8);
        writer.Field(snapshot.serverTime, 32);
        writer.Field(snapshot.deltaNum, 8);
        writer.Field(snapshot.flags, 8);
        writer.Field(snapshot.areaBits.size(), 8);
        for (uint8_t byte : snapshot.areaBits)
            writer.Field(byte, 8);
        Player(writer, Words(snapshot.fromPlayer), Words(snapshot.toPlayer));
        writer.Field(snapshot.entityCount, 16);
        for (const SnapshotContent::Entity& entity : snapshot.entities) {
            if (entity.kind == SnapshotContent::REMOVED) {
                // A removed entity is its number and a single set bit. The entities that stay have
                // a clear bit in that place.
                writer.Field(entity.from.number, GENTITYNUM_BITS);
                writer.Field(1, 1);
            } else {
                Entity(writer, entity.from, entity.to, entity.kind == SnapshotContent::NEW);
            }
        }
        // Ends the list. The count written before it cannot serve for that, as unchanged entities
        // are left out and removed ones are not counted.
        writer.Field(ENTITYNUM_NONE, GENTITYNUM_BITS);
        writer.Field(svc_EOF, 8);
        return writer.Finish();
    }

private:
    struct Place {
        int word;
        int bits;
    };

    template <typename T>
    static const uint32_t* Words(const T& record) {
        return reinterpret_cast<const uint32_t*>(&record);
    }

    static void Value(BareWriter& writer, uint32_t word, int bits) {
        // The sign of the width does not matter for writing: the low bits of a negative number are
        // sent as they are, so -1 in 8 bits goes as 0xFF.
        if (bits != netField_t::FLOAT)
            return writer.Field(word, std::abs(bits));
        const float value = std::bit_cast<float>(word);
        // The range is tested before the value is converted to an integer, which would be
        // undefined for a large float. The bias makes the number sent non-negative: 24 goes as 24
        // + SMALL_FLOAT_BIAS. A NaN fails the comparisons and goes as a whole word.
        if (value >= -SMALL_FLOAT_BIAS && value < SMALL_FLOAT_BIAS && value == std::trunc(value)) {
            writer.Put(0, 1);
            writer.Field(static_cast<int>(value) + SMALL_FLOAT_BIAS, SMALL_FLOAT_BITS);
        } else {
            writer.Put(1, 1);
            writer.Field(word, 32);
        }
    }

    void Entity(BareWriter& writer, const entityState_t& fromState, const entityState_t& toState, bool force) const {
        const uint32_t* from = Words(fromState);
        const uint32_t* to = Words(toState);
        // One bit for each field in the table's order, so the table can have at most 64 fields.
        uint64_t changed = 0;
        for (size_t i = 0; i < entityFields_.size(); i++)
            changed |= uint64_t{from[entityFields_[i].word] != to[entityFields_[i].word]} << i;
        // An unchanged entity takes no bytes. A new one is forced, and is written even if it
        // equals its baseline, as its number and two clear bits.
        if (!changed && !force)
            return;
        writer.Field(toState.number, GENTITYNUM_BITS);
        // The low bit goes first: clear for "not removed", then set if fields follow.
        writer.Put(changed ? 2 : 0, 2);
        if (!changed)
            return;
        // Sends one past the index of the last changed field: with fields 0 and 5 changed the mask
        // is 33 and its width 6.
        writer.Field(std::bit_width(changed), 8);
        for (int next = 0; changed; changed &= changed - 1) {
            const int i = std::countr_zero(changed);
            // Each unchanged field in between is a clear bit. After field 0, field 5 is preceded
            // by 4 of them. Put takes at most 32 bits, so a longer run is split.
            for (int run = i - next; run > 0; run -= 32)
                writer.Put(0, std::min(run, 32));
            next = i + 1;
            const Place field = entityFields_[i];
            const uint32_t word = to[field.word];
            // A negative zero and a NaN travel as zero.
            const bool nonZero = field.bits == netField_t::FLOAT ? std::abs(std::bit_cast<float>(word)) > 0 : word != 0;
            // The first bit says that the field changed, the second that it is not zero. A field
            // that became zero ends here, without a value.
            writer.Put(1 | nonZero << 1, 2);
            if (nonZero)
                Value(writer, word, field.bits);
        }
    }

    void Player(BareWriter& writer, const uint32_t* from, const uint32_t* to) const {
        constexpr int BLOCK_WORDS = 16;
        // Gives a bit for each changed word of a block, or just bit 0 for a plain field, so zero
        // means unchanged for both.
        const auto mask = [&](const Place& field) {
            uint32_t bits = 0;
            for (int w = 0; w < (field.bits == netField_t::BLOCK ? BLOCK_WORDS : 1); w++)
                bits |= uint32_t{from[field.word + w] != to[field.word + w]} << w;
            return bits;
        };
        size_t count = playerFields_.size();
        // Drops the unchanged fields at the end. Those before the last change cost one clear bit
        // each in the loop below.
        while (count > 0 && !mask(playerFields_[count - 1]))
            count--;
        writer.Field(static_cast<uint32_t>(count), 8);
        for (size_t i = 0; i < count; i++) {
            const Place field = playerFields_[i];
            const uint32_t changed = mask(field);
            writer.Put(changed != 0, 1);
            if (!changed)
                continue;
            if (field.bits != netField_t::BLOCK) {
                Value(writer, to[field.word], field.bits);
                continue;
            }
            // A block sends its mask and then the low 16 bits of each changed word, lowest first:
            // with words 2 and 5 changed, the mask is 36 and two words follow.
            writer.Field(changed, 16);
            for (uint32_t bits = changed; bits; bits &= bits - 1)
                writer.Field(to[field.word + std::countr_zero(bits)], 16);
        }
    }

    std::vector<Place> entityFields_;
    std::vector<Place> playerFields_;
};

/// Many snapshots, written by the engine's writers as the server calls them and by the floor.
struct SnapshotCoders {
    static constexpr int ENTITIES = 48;

    SnapshotCoders() {
        Encode();
        BareEncode();
        // The least size is 640 bytes, and the most is one fragment. A change to MakeSnapshot or
        // ENTITIES can move the message out of this range.
        Bench::Check(msg.cursize >= MESSAGE_BYTES * 8 / 10 && msg.cursize <= FRAGMENT_SIZE,
                     Str::Format("a snapshot of %d bytes is not of the size of one", msg.cursize));
        CheckSameBytes(msg, bare, bareBits);
    }

    void Write() {
        // Starts the message again, so each round writes the same bytes from the beginning and
        // does not add to the last.
        MSG_Init(msg, msg.storage);
        MSG_WriteLong(msg, snapshot.commandSequence);
        MSG_WriteSnapshotHead(msg, {snapshot.serverTime, snapshot.deltaNum, snapshot.flags, snapshot.areaBits});
        MSG_WriteDeltaPlayerstate(msg, &snapshot.fromPlayer, snapshot.toPlayer);
        MSG_WriteShort(msg, snapshot.entityCount);
        for (const SnapshotContent::Entity& entity : snapshot.entities) {
            switch (entity.kind) {
            case SnapshotContent::CHANGED: MSG_WriteDeltaEntity(msg, &entity.from, &entity.to, false); break;
            case SnapshotContent::NEW: MSG_WriteDeltaEntity(msg, &entity.from, &entity.to, true); break;
            // Without a new state the entity is written as removed, which the bare coder must
            // match with its number and one bit.
            case SnapshotContent::REMOVED: MSG_WriteDeltaEntity(msg, &entity.from, nullptr, true); break;
            }
        }
        MSG_WriteBits(msg, ENTITYNUM_NONE, GENTITYNUM_BITS);
        MSG_WriteByte(msg, svc_EOF);
        Bench::Check(!msg.overflowed, "the snapshot overflowed");
    }
    void Encode() {
        for (int m = 0; m < MESSAGES; m++)
            Write();
    }
    void BareEncode() {
        for (int m = 0; m < MESSAGES; m++)
            bareBits = coder.Encode(snapshot, bare.data());
        // Keeps the compiler from dropping writes whose bytes are not read in between.
        Bench::DoNotOptimize(bare.data());
    }

    /// Installed before the bare coder reads it.
    const bool tableInstalled = [] {
        MSG_InitNetcodeTables(PlayerTable(), sizeof(OpaquePlayerState));
        return true;
    }();
    const SnapshotContent snapshot = MakeSnapshot(ENTITIES);
    MessageBuffer msg;
    // Its constructor copies the player's field table, so it must stay below tableInstalled:
    // members are initialised in the order of their declaration.
    BareSnapshotCoder coder;
    std::array<std::byte, MAX_MSGLEN> bare{};
    size_t bareBits = 0;
};

// On the heap, whose addresses keep their place in a page from run to run, unlike the stack's.
const Bench::Case encode("huffman-encode", 1.15, [] {
    const auto coders = std::make_unique<SnapshotCoders>();
    return Bench::Compare([&] { coders->Encode(); }, [&] { coders->BareEncode(); });
});
// The message is built and checked in the constructor, before Compare starts, so writing it is not
// part of the figure.
const Bench::Case decode("huffman-decode", 1.25,
                         [] { return std::make_unique<Coders>()->Compare(&Coders::Decode, &Coders::BareDecode); });

const Bench::Case netchan("netchan", 1.15, [] {
    constexpr int PACKETS = 5000;
    // The address and the switch must be set before NET_Config, and the socket must be open before
    // its address is used below.
    Cvar::SetValue("net_ip", "127.0.0.1");
    Cvar::SetValue("net_enabled", "1");
    NET_Config(true);

    Bytes payload(1200, std::byte{7});
    netchan_t sender, receiver;
    // Both channels use the socket's own address, so what the sender transmits arrives at the same
    // socket, where the receiver takes it.
    Netchan_Setup(sender, NETSRC_CLIENT, openSockets.ip_socket.address, 0);
    Netchan_Setup(receiver, NETSRC_SERVER, openSockets.ip_socket.address, 0);
    Sys::PacketEvent packet;
    auto ours = [&] {
        for (int i = 0; i < PACKETS; i++) {
            Netchan_Transmit(sender, payload);
            // Waits for each packet before the next is sent, so one payload is under way at a time
            // and none is left for the other side of the comparison.
            while (!NET_GetPacket(packet)) {
            }
            Bench::Check(Netchan_Process(receiver, packet.message) && packet.message.Unread().size() == payload.size(),
                         "a message was lost");
        }
    };

    // Uses the channel's own socket and the same payload, so the difference between the two times
    // is what the engine adds around the system calls.
    int fd = openSockets.ip_socket.fd.Get();
    SocketAddress to(openSockets.ip_socket.address), from;
    auto bare = [&] {
        for (int i = 0; i < PACKETS; i++) {
            const ssize_t sent = sendto(fd, payload.data(), payload.size(), 0, &to.any, to.size);
            ssize_t received;
            // A negative result is taken as nothing having arrived yet, and the call is repeated.
            // The datagram goes into the buffer that the channel's packets use as well.
            while ((received = recvfrom(fd, packet.message.data, MAX_MSGLEN, 0, &from.any, &from.size)) < 0) {
            }
            Bench::Check(sent == static_cast<ssize_t>(payload.size()) && received == sent, "a datagram was lost");
        }
    };
    return Bench::Compare(ours, bare);
});

} // namespace

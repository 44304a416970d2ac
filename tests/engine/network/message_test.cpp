/*
 * Checks the message writers bit for bit against streams put together from lists of values and
 * widths, then reads the messages back. Expected() turns such a list into digits and Written()
 * does the same for a finished message, so most tests compare two strings of 0 and 1. On top of
 * the plain fields and strings come the deltas of entities, player states and user commands, and
 * the head of a snapshot. The use counts of the entity fields and the player-state table outlive a
 * single test, so tests compare differences in the counts, and a fixture puts the table back.
 */
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "engine/network/delta.h"
#include "engine/network/message_code.h"
#include "engine/network/snapshot_head.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/drop.h"

namespace {

using Testing::DropMessage;

// Bits of the value above the width are ignored by Expected(), so callers need not mask them.
// Widths run from 1 to 32.
struct Field {
    uint32_t value;
    int bits;
};
using Fields = std::vector<Field>;

Fields operator+(Fields a, const Fields& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A field that did not change costs a single 0 bit in a delta.
Fields Unchanged(size_t count) {
    return Fields(count, {0, 1});
}

/// The stream that these fields make, put together bit by bit without the writer.
std::string Expected(const Fields& fields) {
    std::string digits;
    auto append = [&](uint32_t bits, int count) {
        for (int i = 0; i < count; i++)
            digits += bits >> i & 1 ? '1' : '0';
    };
    // The bits that do not make up a whole byte go first and uncoded, low bit first; the remaining
    // bytes follow from the lowest up, each as its Huffman code. A width of 13 thus gives 5 plain
    // bits and one code, a width of 32 four codes.
    for (auto [value, bits] : fields) {
        append(value, bits % 8);
        for (int at = bits % 8; at < bits; at += 8)
            append(MESSAGE_CODES[value >> at & 0xFF].bits, MESSAGE_CODES[value >> at & 0xFF].length);
    }
    return digits;
}

std::string Written(const msg_t& msg) {
    std::string digits;
    // The length comes from msg.bit and not from cursize, so the unused bits of the last byte stay
    // out of the comparison.
    for (int i = 0; i < msg.bit; i++)
        digits += std::to_integer<int>(msg.data[i / 8]) >> i % 8 & 1 ? '1' : '0';
    return digits;
}

// The type of the value decides how many bytes are overwritten, so callers pass exactly four bytes
// for a four-byte field.
template <typename T>
void SetAt(T& record, int offset, auto value) {
    std::memcpy(reinterpret_cast<std::byte*>(&record) + offset, &value, sizeof(value));
}

// Compares representations, not values: 0.0 and -0.0 differ here, while two NANs with the same
// bits are equal.
template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(Message, OddBitsGoFirstAndTheLastByteIsClean) {
    MessageBuffer msg;
    msg.storage.fill(std::byte{0xFF});
    MSG_WriteBits(msg, 65 << 5 | 0b00110, 13);
    MSG_WriteShort(msg, 0);
    EXPECT_EQ(Written(msg),
              "01100"
              "0000101"
              "01"
              "01");
    // 5 + 7 + 2 + 2 = 16 bits fill two bytes exactly, but the byte that would take the next bit
    // counts as well. It must have been cleared, as the storage was filled with ones.
    EXPECT_EQ(msg.cursize, 3);
    EXPECT_EQ(msg.Content().back(), std::byte{0});
    // Counts the widths before coding: 13 + 16.
    EXPECT_EQ(msg.uncodedBits, 29);
}

TEST(Message, EveryWidthRoundTrips) {
    MessageBuffer msg;
    constexpr auto PATTERN = static_cast<int32_t>(0xB6DB6DB5);
    // Stops at 31 because the mask below shifts 1u by the width, and a shift by 32 is undefined.
    // Width 32 is covered by the long after the loop.
    for (int bits = 1; bits <= 31; bits++) {
        MSG_WriteBits(msg, PATTERN, bits);
        MSG_WriteBits(msg, PATTERN, -bits);
    }
    MSG_WriteLong(msg, PATTERN);

    MSG_BeginReading(msg);
    for (int bits = 1; bits <= 31; bits++) {
        EXPECT_EQ(MSG_ReadBits(msg, bits), static_cast<int32_t>(PATTERN & ((1u << bits) - 1)));
        // Shifting up drops the higher bits, and shifting back down copies the sign. At width 3
        // the pattern ends in 101, which reads as 5 unsigned and as -3 here.
        EXPECT_EQ(MSG_ReadBits(msg, -bits), PATTERN << (32 - bits) >> (32 - bits));
    }
    EXPECT_EQ(MSG_ReadLong(msg), PATTERN);
    EXPECT_EQ(MSG_ReadLong(msg), -1);
    EXPECT_EQ(DropMessage([&] { MSG_WriteBits(msg, 0, -32); }), "MSG_WriteBits: bad bits -32");
}

TEST(Message, AWriteNeedsThirtyTwoBytesOfRoom) {
    // The long is written with 35 bytes free. It leaves 31, one too few for the byte after it,
    // though that byte itself would fit.
    Bytes buffer(35);
    msg_t msg;
    MSG_InitOOB(msg, buffer);
    EXPECT_EQ(DropMessage([&] { MSG_WriteBits(msg, 0, 13); }), "can't read 13 bits");
    MSG_WriteLong(msg, 0x64636261);
    MSG_WriteByte(msg, 1);
    EXPECT_TRUE(msg.overflowed);
    EXPECT_EQ(AsText(msg.Content()), "abcd");

    msg_t copy;
    EXPECT_EQ(DropMessage([&] { MSG_Copy(copy, std::span(buffer).first(3), msg); }),
              "MSG_Copy: can't copy 4 into a smaller 3 msg_t buffer");
}

TEST(Message, GatheredFieldsMakeTheSameStreamAndKeepTheReserve) {
    const Fields fields = {{5, 3}, {0x1FFF, 13}, {0, 1}, {0xDEADBEEF, 32}, {1, 1}, {77, 8}, {0xFFFFFFFF, 32}};
    MessageBuffer msg;
    MSG_WriteBits(msg, 1, 1);
    {
        // The lone bit before makes the gathered fields start inside a byte. The checks come after
        // the block, when this writer has ended.
        MessageBits out(msg);
        for (auto [value, bits] : fields)
            out.Write(value, bits);
    }
    EXPECT_EQ(Written(msg), Expected(Fields{{1, 1}} + fields));
    // 1 bit from before, and 3 + 13 + 1 + 32 + 1 + 8 + 32 = 90 gathered ones.
    EXPECT_EQ(msg.uncodedBits, 91);

    // The code of 0xFF has 6 bits, so each field takes 3 bytes and all twenty would take 60, well
    // over 40.
    Bytes buffer(40);
    msg_t small;
    MSG_Init(small, buffer);
    {
        MessageBits out(small);
        for (int i = 0; i < 20; i++)
            out.Write(0xFFFFFFFF, 32);
    }
    EXPECT_TRUE(small.overflowed);
    EXPECT_LE(small.cursize, 40);
}

TEST(Message, RawFieldsAreLittleEndianAndRunOutAsMinusOne) {
    // The literal is split because 'a' and 'b' are hex digits and would otherwise be read as part
    // of the \x80 escape.
    Bytes bytes = ToBytes(
        "\xFF\xFF\x80"
        "ab");
    msg_t msg{.data = bytes.data(), .maxsize = 5, .cursize = 5};
    MSG_BeginReadingOOB(msg);
    EXPECT_EQ(MSG_ReadBits(msg, 16), 65535);
    EXPECT_EQ(MSG_ReadBits(msg, -8), -128);
    EXPECT_EQ(MSG_ReadString(msg), "ab");
    // 2 + 1 + 2 bytes were there, and the attempt to read a terminator past the end still moves
    // the position by a sixth.
    EXPECT_EQ(msg.bit, 48);
    MSG_BeginReadingOOB(msg);
    EXPECT_EQ(MSG_ReadShort(msg), -1);
    EXPECT_EQ(MSG_ReadShort(msg), 0x6180);
    // One byte is left, too few for a long, so the result is -1 and not a partial value.
    EXPECT_EQ(MSG_ReadLong(msg), -1);
}

TEST(Message, StringsUpToTheLimitLeaveTheStreamInStep) {
    Testing::LogCapture log;
    MessageBuffer msg;
    MSG_WriteString(msg, std::string(1023, '%'));
    // One character over the limit: an empty string goes out in its place, so the reader still
    // finds one string for each write.
    MSG_WriteString(msg, std::string(1024, 'x'));
    MSG_WriteBigString(msg, std::string(8191, '\xE9'));
    MSG_WriteString(msg, "one\ntwo");
    MSG_WriteData(msg, AsBytes(std::string(1023, 'y') + "\nz" + std::string(1030, 'w')));
    // MSG_WriteData adds no terminator, so this zero ends the text.
    MSG_WriteByte(msg, 0);
    EXPECT_EQ(log.Text(), "MSG_WriteString: MAX_STRING_CHARS exceeded");

    MSG_BeginReading(msg);
    EXPECT_EQ(MSG_ReadString(msg), std::string(1023, '%'));
    EXPECT_EQ(MSG_ReadString(msg), "");
    EXPECT_EQ(MSG_ReadBigString(msg), std::string(8191, '\xE9'));
    EXPECT_EQ(MSG_ReadStringLine(msg), "one");
    EXPECT_EQ(MSG_ReadString(msg), "two");
    // The newline right behind the 1023rd character is still taken as the end of the line;
    // otherwise the next read would begin with it and not with 'z'.
    EXPECT_EQ(MSG_ReadStringLine(msg), std::string(1023, 'y'));
    // A longer text from elsewhere is cut, and its rest read as the next one.
    EXPECT_EQ(MSG_ReadString(msg), 'z' + std::string(1022, 'w'));
    // 1030 - 1022 = 8 are left, so the cut before lost no character.
    EXPECT_EQ(MSG_ReadString(msg), std::string(8, 'w'));
    EXPECT_EQ(MSG_ReadString(msg), "");
    EXPECT_TRUE(msg.RanOut());
}

/// Checks the bits of one entity's delta, and returns what they read back as.
entityState_t SendEntity(const entityState_t& from, const entityState_t* to, const Fields& afterNumber) {
    MessageBuffer msg;
    MSG_WriteDeltaEntity(msg, &from, to, true);
    EXPECT_EQ(Written(msg), Expected(Fields{{static_cast<uint32_t>(from.number), 13}} + afterNumber));
    MSG_BeginReading(msg);
    entityState_t read;
    // The reader gets the entity number as an argument, so the 13 bits in front have to be taken
    // off the stream first.
    MSG_ReadDeltaEntity(msg, from, read, MSG_ReadBits(msg, 13));
    return read;
}

constexpr entityState_t ZERO_ENTITY{};

// The bits say: not removed, changed, how many fields follow up to the last changed one, a 0 for
// each field before it, and a 1 for the field itself. For index 2 that is 0, 1, the count 3, then
// 0, 0, 1. The caller appends the coded value.
Fields OnlyChange(uint32_t index) {
    return Fields{{0, 1}, {1, 1}, {index + 1, 8}} + Unchanged(index) + Fields{{1, 1}};
}

TEST(EntityDelta, EachFieldHasItsPlaceAndWidth) {
    // Offset and width, in the order of the wire; 0 is a float.
    std::vector<std::pair<int, int>> fields = {{4, 8}, {8, 24}};
    // Adds a run of neighbouring four-byte fields: {24, 0, 6} stands for the floats at 24, 28 and
    // so on up to 44.
    auto add = [&](int offset, int bits, int count) {
        for (int i = 0; i < count; i++)
            fields.emplace_back(offset + 4 * i, bits);
    };
    for (auto [offset, bits, count] :
         {std::tuple{12, 8, 1}, {16, 32, 2},  {24, 0, 6},   {48, 8, 1},   {52, 32, 2},  {60, 0, 6},   {84, 32, 2},
          {92, 0, 12},          {140, 13, 3}, {156, 8, 1},  {152, 32, 1}, {160, 9, 2},  {172, 16, 1}, {168, 8, 1},
          {176, 24, 1},         {180, 10, 1}, {184, 8, 11}, {228, 10, 2}, {240, 10, 1}, {236, 16, 1}, {244, 10, 1}})
        add(offset, bits, count);
    ASSERT_EQ(fields.size(), 61u);

    for (uint32_t index = 0; index < fields.size(); index++) {
        auto [offset, bits] = fields[index];
        // The pattern begins with a 1, so the top bit of each width is set and a field sent too
        // narrow would show: 13 bits give 0x14B4. The float is no whole number, which forces the
        // 32-bit form, and the test for 0 also avoids a shift by 32.
        uint32_t value = bits == 0 ? std::bit_cast<uint32_t>(2.5f) : 0xA5A5A5A5 >> (32 - bits);
        entityState_t from{.number = 700}, to = from;
        SetAt(to, offset, value);
        Fields coded = bits == 0 ? Fields{{1, 1}, {1, 1}, {value, 32}} : Fields{{1, 1}, {value, bits}};
        const int used = EntityStateFields()[index].used;
        EXPECT_TRUE(SameBytes(SendEntity(from, &to, OnlyChange(index) + coded), to)) << index;
        // Writing counts one use and reading back counts none.
        EXPECT_EQ(EntityStateFields()[index].used, used + 1);
    }
    EXPECT_EQ(EntityStateFields()[6].name, "pos.trBase[ 1 ]");

    // The use counts are the process's: the first two fields are made the most used, alike, and then one more so.
    const auto write = [](entityState_t to, int times) {
        MessageBuffer msg;
        for (int i = 0; i < times; i++)
            MSG_WriteDeltaEntity(msg, &ZERO_ENTITY, &to, false);
    };
    // Taken once before either write, so that both fields are brought to the same count, most + 1,
    // whatever ran earlier in the process.
    const int most = std::ranges::max(EntityStateFields(), {}, &netField_t::used).used;
    write({.eType = 1}, most + 1 - EntityStateFields()[0].used);
    write({.eFlags = 1}, most + 1 - EntityStateFields()[1].used);
    auto leaders = [] {
        std::vector<std::string> listing = MSG_EntityFieldListing();
        // 61 fields, two heading lines and the closing one.
        EXPECT_EQ(listing.size(), 64u);
        // Keeps begin() + 4 valid when the listing is too short, since a failed EXPECT goes on.
        listing.resize(std::max<size_t>(listing.size(), 4));
        EXPECT_EQ(listing.back(), "};");
        return std::vector(listing.begin(), listing.begin() + 4);
    };
    EXPECT_EQ(leaders(),
              (std::vector<std::string>{"Entitystate fields in order of priority", "netField_t entityStateFields[] = {",
                                        "{ NETF (eType), 8 },", "{ NETF (eFlags), 24 },"}))
        << "of fields used alike, the first on the wire";
    write({.eFlags = 1}, 1);
    EXPECT_EQ(leaders()[2], "{ NETF (eFlags), 24 },");
}

TEST(EntityDelta, FloatsHaveThreeForms) {
    // Whole numbers from -4096 to 4095 go out in 13 bits with 4096 added, so 4095 becomes 8191.
    // 4096 no longer fits and is sent as its 32 raw bits. Negative zero and NAN are sent as the
    // single bit for zero, and arrive as 0.
    for (auto [value, coded, arrives] : {
             std::tuple{-4096.0f, Fields{{1, 1}, {0, 1}, {0, 13}}, -4096.0f},
             {4095, {{1, 1}, {0, 1}, {8191, 13}}, 4095},
             {4096, {{1, 1}, {1, 1}, {0x45800000, 32}}, 4096},
             {-0.0f, {{0, 1}}, 0},
             {NAN, {{0, 1}}, 0},
         }) {
        entityState_t from{.number = 1, .origin = {7, 7, 7}}, to = from;
        to.origin.x = value;
        // Index 22 is origin.x, at offset 92 in the list of the test above.
        EXPECT_EQ(SendEntity(from, &to, OnlyChange(22) + coded).origin, Vec3(arrives, 7, 7));
    }
}

TEST(EntityDelta, RemovalsRepeatsAndJunk) {
    entityState_t entity{.number = 5, .frame = 3};
    EXPECT_TRUE(SameBytes(SendEntity(entity, nullptr, {{1, 1}}), {.number = ENTITYNUM_NONE}));
    EXPECT_TRUE(SameBytes(SendEntity(entity, &entity, {{0, 1}, {0, 1}}), entity));

    MessageBuffer msg;
    // Without the force flag an unchanged entity writes nothing, not even its number.
    MSG_WriteDeltaEntity(msg, &entity, &entity, false);
    EXPECT_EQ(msg.bit, 0);
    // Read low bit first, this says "not removed" and "changed"; the count after it is one more
    // than the 61 fields.
    MSG_WriteBits(msg, 0b10, 2);
    MSG_WriteByte(msg, 62);
    MSG_BeginReading(msg);
    // The number is refused before any bit is read, so the next line still finds the message at
    // its start.
    EXPECT_EQ(DropMessage([&] { MSG_ReadDeltaEntity(msg, {}, entity, 8192); }), "Bad delta entity number: 8192");
    EXPECT_EQ(DropMessage([&] { MSG_ReadDeltaEntity(msg, {}, entity, 1); }), "invalid entityState field count");
}

/// The message and the use counts that one way of writing a delta leaves, after `lead` bits in a buffer of `size`.
struct Outcome {
    // Holds the whole buffer, including what lies past the end of the message, so a stray store
    // makes two outcomes differ.
    Bytes bytes;
    int bit, uncodedBits;
    bool overflowed;
    std::vector<int> used;
    bool operator==(const Outcome&) const = default;
};

Outcome WriteAfter(int lead, size_t size, const std::function<void(msg_t&)>& write) {
    Bytes buffer(size);
    msg_t msg;
    MSG_Init(msg, buffer);
    MSG_WriteBits(msg, 0x5A5A5, lead);
    std::vector<int> before;
    for (const netField_t& field : EntityStateFields())
        before.push_back(field.used);
    write(msg);
    Outcome result{buffer, msg.bit, msg.uncodedBits, msg.overflowed, {}};
    for (size_t i = 0; i < before.size(); i++)
        result.used.push_back(EntityStateFields()[i].used - before[i]);
    return result;
}

TEST(EntityDelta, AKeptDeltaRepeatsWhatWasWritten) {
    entityState_t from{.number = 300, .origin = {1, 2, 3}};
    entityState_t moved = from, many = from, same = from;
    moved.origin.x = 90;
    moved.frame = 7;
    // Starts behind the number, which has to stay the same, and gives each other word a different
    // value.
    for (int offset = 4; offset < static_cast<int>(sizeof(many)); offset += 4)
        SetAt(many, offset, 0x9E3779B9u * offset);

    for (const entityState_t* to : {&moved, &many, &same}) {
        KeptEntityDelta kept;
        // Room that runs out before, inside or after the delta, which starts at various bits of a byte.
        for (int lead : {1, 7, 12}) {
            for (size_t size = 32; size < 360; size++) {
                auto write = [&](msg_t& msg) { MSG_WriteDeltaEntity(msg, &from, to, false); };
                // Writes the delta and fills `kept`, from which alone the repeat below works; it
                // must therefore run first. Comparing outcomes also compares the use counts, so a
                // repeat has to count its fields just as a fresh write does.
                auto keep = [&](msg_t& msg) { MSG_WriteDeltaEntity(msg, *to, MSG_EntityChanges(from, *to), kept); };
                bool repeated = false;
                auto repeat = [&](msg_t& msg) { repeated = MSG_RepeatDeltaEntity(msg, kept); };
                const Outcome fresh = WriteAfter(lead, size, write);
                EXPECT_EQ(WriteAfter(lead, size, keep), fresh);
                const Outcome again = WriteAfter(lead, size, repeat);
                // A delta of more stores than are kept is refused, and written afresh by the caller.
                ASSERT_EQ(repeated, to != &many);
                if (repeated) {
                    ASSERT_EQ(again, fresh) << lead << " " << size;
                }
            }
        }
    }
}

TEST(SnapshotHead, WritesTheOpcodeTimeBaseFlagsAndAreas) {
    MessageBuffer msg;
    MSG_WriteLong(msg, 77);
    const std::array<uint8_t, 5> areas = {0xFE, 0x00, 0x81, 0x10, 0x7F};
    MSG_WriteSnapshotHead(msg, {123456, 3, 5, areas});
    // The first 5 is the flags, the second the number of area bytes that follow.
    EXPECT_EQ(Written(msg), Expected(Fields{{77, 32}, {svc_snapshot, 8}, {123456, 32}, {3, 8}, {5, 8}, {5, 8}} +
                                     Fields{{0xFE, 8}, {0x00, 8}, {0x81, 8}, {0x10, 8}, {0x7F, 8}}));
    // The 64 are opcode 8, time 32, base 8, flags 8 and area count 8.
    EXPECT_EQ(msg.uncodedBits, 32 + 64 + 5 * 8);
}

/// Puts back the player-state table that it found, or an empty one where there was none.
struct PlayerDelta : testing::Test {
    // Sizes under the minimum are refused by MSG_InitNetcodeTables, so the size that goes with an
    // empty table is raised to it.
    ~PlayerDelta() override { MSG_InitNetcodeTables(std::move(table), std::max(size, MIN_PLAYERSTATE_SIZE)); }

    Testing::CvarGuard cvars;
    std::vector<netField_t> table{PlayerStateFields().begin(), PlayerStateFields().end()};
    int size = PlayerStateSize();
};

// Width 99 marks an array of sixteen words: stats begins at 116 and ends at 116 + 64 = 180, the
// size of the record.
TEST_F(PlayerDelta, FollowsTheModulesTable) {
    MSG_InitNetcodeTables({{"x", 0, 0}, {"ping", 12, 10}, {"stats", 116, 99}, {"height", 80, -8}, {"time", 112, 32}},
                          180);
    OpaquePlayerState from{.origin = {1, 0, 0}, .ping = 30, .commandTime = 9}, to = from;
    to.origin.x = 0;
    to.viewHeight = -3;
    to.moreGameWords[1] = 70000;
    to.moreGameWords[15] = -1;

    MessageBuffer msg;
    MSG_WriteDeltaPlayerstate(msg, &from, to);
    // The count is 4 because height is the last change; time behind it is left out. x is 0 and
    // goes as 0 + 4096, without the short form for zero that entities have. The mask 0x8002 names
    // words 1 and 15, sent in 16 bits each, so 70000 becomes 70000 - 65536 = 4464. -3 in 8 bits is
    // 253.
    EXPECT_EQ(Written(msg), Expected(Fields{{4, 8}, {1, 1}, {0, 1}, {4096, 13}, {0, 1}} +
                                     Fields{{1, 1}, {0x8002, 16}, {4464, 16}, {0xFFFF, 16}, {1, 1}, {253, 8}}));

    Testing::RunCommands("cl_shownet -2");
    Testing::LogCapture log;
    MSG_BeginReading(msg);
    OpaquePlayerState read{};
    MSG_ReadDeltaPlayerstate(msg, &from, read);
    to.moreGameWords[1] = 4464;
    EXPECT_TRUE(SameBytes(read, to));
    EXPECT_EQ(log.Text(), Str::Format("  0: playerstate \nx:0 \nheight:-3 \n (%i bits)", msg.bit));

    // x, stats and height were used once each and keep the order of the table; the unused ping and
    // time come after them.
    EXPECT_EQ(MSG_PlayerStateFieldListing(),
              (std::vector<std::string>{"Playerstate fields in order of priority", "netField_t playerStateFields[] = {",
                                        "{ PSF(x), 0 },", "{ PSF(stats), 99 },", "{ PSF(height), -8 },",
                                        "{ PSF(ping), 10 },", "{ PSF(time), 32 },", "};"}));
}

TEST_F(PlayerDelta, RefusesATableThatLeavesTheRecord) {
    MessageBuffer msg;
    // Holds after the test above too, because the fixture puts back the empty table that it found.
    EXPECT_EQ(DropMessage([&] { MSG_WriteDeltaPlayerstate(msg, nullptr, {}); }), "no netcode table");
    // The sound rows end exactly at the record's end: 112 + 4 = 116 and 536 + 64 = 600. The others
    // have a size that is too small, too large or no multiple of four, a field that leaves the
    // record or is not aligned to four, or a width out of range.
    for (auto [size, offset, bits, sound] : {
             std::tuple{116, 112, 32, true},
             {600, 536, 99, true},
             {112, 0, 1, false},
             {604, 0, 1, false},
             {118, 0, 1, false},
             {600, 540, 99, false},
             {116, 116, 8, false},
             {116, -4, 8, false},
             {116, 2, 8, false},
             {116, 0, 33, false},
             {116, 0, -32, false},
         }) {
        std::vector<netField_t> table = {{"field", offset, bits}};
        int stateSize = size;
        EXPECT_EQ(DropMessage([&] { MSG_InitNetcodeTables(table, stateSize); }),
                  sound ? "" : "bad playerstate netcode table");
    }
    // 600 is from the last sound row: the refused tables after it changed nothing.
    EXPECT_EQ(PlayerStateSize(), 600);
}

TEST(UsercmdDelta, SendsOnlyWhatChanged) {
    usercmd_t from{.serverTime = 1000, .angles = {1, 2, 3}, .weapon = 4};
    usercmd_t later = from, earlier = from, moved = from;
    later.serverTime = 1255;
    earlier.serverTime = 999;
    moved.angles[YAW] = 0xFFFF;
    moved.upmove = -127;
    moved.buttons = 0x0100;
    moved.doubleTap = DoubleTap::UP;

    // 0x81 is -127 in 8 bits. The buttons travel as two separate bytes: the low one of 0x0100 is
    // unchanged and costs a 0, the high one is sent as 1.
    Fields changes = Fields{{0, 1}, {1, 1}, {0xFFFF, 16}} + Unchanged(3) + Fields{{1, 1}, {0x81, 8}, {0, 1}} +
                     Fields{{1, 1}, {1, 8}} + Unchanged(2) + Fields{{1, 1}, {5, 3}};
    // A step in time from 0 to 255 goes as a 1 and 8 bits, here 1255 - 1000. A time before the old
    // one cannot be sent as a step and goes as a 0 and the full 32 bits.
    for (auto [to, coded] : {
             std::pair{later, Fields{{1, 1}, {255, 8}, {0, 1}}},
             {earlier, {{0, 1}, {999, 32}, {0, 1}}},
             {moved, Fields{{1, 1}, {0, 8}, {1, 1}} + changes},
         }) {
        MessageBuffer msg;
        MSG_WriteDeltaUsercmd(msg, from, to);
        EXPECT_EQ(Written(msg), Expected(coded));
        MSG_BeginReading(msg);
        EXPECT_EQ(MSG_ReadDeltaUsercmd(msg, from), to);
    }
}

} // namespace

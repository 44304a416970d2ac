#include "abi/ipc/command_buffer.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/drop.h"

using Testing::DropMessage;

namespace {

constexpr size_t HEADER = 128, WRITER_OFFSET = 64;

void Poke(Bytes& region, size_t at, uint32_t value) {
    std::memcpy(&region[at], &value, sizeof(value));
}

std::string Record(int number) {
    return std::string(number % 23, static_cast<char>('a' + number % 26));
}

} // namespace

TEST(CommandBuffer, PadsRecordsAndPublishesBothOffsets) {
    Bytes region(HEADER + 32);
    IPC::CommandBufferWriter writer(region);
    ASSERT_TRUE(writer.TryWrite(AsBytes("hello")));
    EXPECT_FALSE(writer.TryWrite(AsBytes("nine more")));
    EXPECT_EQ(AsText(region).substr(HEADER + 4, 9), std::string_view("\5\0\0\0hello", 9));
    EXPECT_EQ(ByteReader(region).Seek(WRITER_OFFSET).Read<uint32_t>(), 16u);

    IPC::CommandBuffer reader(region);
    Util::Reader record;
    EXPECT_TRUE(reader.Take(record, "test"));
    EXPECT_EQ(ByteReader(region).Read<uint32_t>(), 12u);
    EXPECT_FALSE(reader.Take(record, "test"));
    EXPECT_TRUE(writer.TryWrite(AsBytes("nine more")));
}

TEST(CommandBuffer, WrapsAnywhereWhileAnotherThreadWrites) {
    constexpr int COUNT = 2000;
    // In a ring of odd size, even length words straddle the end.
    Bytes region(HEADER + 301);
    IPC::CommandBufferWriter writer(region);
    IPC::CommandBuffer reader(region);
    const std::jthread module([&] {
        for (int i = 0; i < COUNT; ++i) {
            while (!writer.TryWrite(AsBytes(Record(i))))
                usleep(1);
        }
    });
    Util::Reader record;
    for (int i = 0; i < COUNT; ++i) {
        while (!reader.Take(record, "test"))
            usleep(1);
        EXPECT_EQ(AsText(record.ReadInPlace(record.BytesLeft())), Record(i));
    }
}

TEST(CommandBuffer, DropsOnOffsetsAndLengthsThatCannotBe) {
    const std::string length = "Command buffer for test had an incomplete length write";
    const std::string message = "Command buffer for test had an incomplete message write";
    const struct {
        size_t regionSize;
        uint32_t writerOffset, firstLength;
        std::string expected;
    } cases[] = {
        {127, 4, 0, "Buffer is too small, size is 127"},
        {128, 4, 0, "Invalid writerOffset 4 for size 0"},
        {192, 64, 0, "Invalid writerOffset 64 for size 64"},
        {192, 4, 99, ""},
        {192, 0, 0, length},
        {192, 3, 0, length},
        {192, 15, 4, length},
        {192, 12, 5, message},
        {192, 13, 5, message},
        {192, 12, 0xFFFFFFFD, message},
    };
    for (const auto& c : cases) {
        Bytes memory(256);
        Poke(memory, WRITER_OFFSET, c.writerOffset);
        Poke(memory, HEADER + 4, c.firstLength);
        const auto consume = [&] {
            IPC::CommandBuffer reader({memory.data(), c.regionSize});
            for (Util::Reader record; reader.Take(record, "test");) {
            }
        };
        EXPECT_EQ(DropMessage(consume), c.expected) << c.writerOffset;
    }
}

#include <gtest/gtest.h>

#include "abi/ipc/shared_memory.h"
#include "abi/netcode_message.h"
#include "support/descriptors.h"
#include "support/drop.h"

using namespace std::literals;
using Testing::DropMessage;

namespace {

/// Checks that `value` is written as `wire`, and that what is read from `wire` is written the same again.
template <typename T>
void ExpectEncoding(const T& value, std::string_view wire) {
    Util::Writer writer, again;
    writer.Write<T>(value);
    EXPECT_EQ(AsText(writer.Data()), wire);
    Util::Reader reader(AsBytes(wire));
    again.Write<T>(reader.Read<T>());
    EXPECT_EQ(AsText(again.Data()), wire);
    EXPECT_EQ(reader.BytesLeft(), 0u);
}

template <typename T>
std::string Refusal(std::string_view wire) {
    return DropMessage([&] { Util::Reader(AsBytes(wire)).Read<T>(); });
}

/// Plain in memory, but with an encoding of its own.
struct Swapped {
    uint8_t a, b;
};

} // namespace

template <>
struct Util::SerializeTraits<Swapped> : Fields<&Swapped::b, &Swapped::a> {};

TEST(Serialize, EncodesEachKindOfValue) {
    ExpectEncoding(true, "\1");
    ExpectEncoding(int16_t{-2}, "\xFE\xFF");
    ExpectEncoding(1.0f, "\0\0\x80\x3F"sv);
    ExpectEncoding(""s, "\0\0\0\0"sv);
    ExpectEncoding("a\0z"s, "\3\0\0\0a\0z"sv);
    ExpectEncoding(std::vector<bool>{true, false, true}, "\3\0\0\0\1\0\1"sv);
    ExpectEncoding(std::vector<uint16_t>{1, 2}, "\2\0\0\0\1\0\2\0"sv);
    ExpectEncoding(std::optional<uint32_t>(), "\0"sv);
    ExpectEncoding(std::optional<uint32_t>(5), "\1\5\0\0\0"sv);
    ExpectEncoding(std::array{"x"s, ""s}, "\1\0\0\0x\0\0\0\0"sv);
    ExpectEncoding(std::pair<uint8_t, int32_t>{1, 2}, "\1\2\0\0\0"sv);
    ExpectEncoding(std::tuple<uint8_t, uint16_t, bool>{1, 2, true}, "\1\2\0\1"sv);
    ExpectEncoding(netField_t{.name = "x", .offset = 4, .bits = 7, .used = 9}, "\7\0\0\0\4\0\0\0\1\0\0\0x"sv);
    ExpectEncoding(std::vector<std::array<Swapped, 1>>{{Swapped{1, 2}}}, "\1\0\0\0\2\1"sv);
    EXPECT_FALSE(Util::Reader(AsBytes("\2")).Read<bool>());
}

TEST(Serialize, RefusesWhatTheMessageDoesNotHold) {
    const std::string ended = "IPC: Unexpected end of message";
    using Vertices = std::vector<std::array<float, 6>>;
    EXPECT_EQ(Refusal<int32_t>("abc"), ended);
    EXPECT_EQ(Refusal<std::string>("\4\0\0\0xyz"sv), ended);
    EXPECT_EQ(Refusal<std::vector<bool>>("\xFF\xFF\xFF\xFF"), ended);
    EXPECT_EQ(Refusal<std::vector<std::string>>("\xFF\xFF\xFF\x07"), ended);
    EXPECT_EQ(Refusal<Vertices>(AsText(BytesOf(178'956'970))), ended);
    EXPECT_EQ(Refusal<Vertices>(AsText(BytesOf(178'956'971))), "IPC: Size out of range in message");
    EXPECT_EQ(Refusal<IPC::SharedMemory>(""), "Reader: Unexpected end of message");
}

TEST(SharedMemory, RoundsItsSizeUpAndIsShared) {
    for (auto [asked, got] : {std::pair{1u, 65536u}, {65536u, 65536u}, {65537u, 131072u}})
        EXPECT_EQ(IPC::SharedMemory::Create(asked).Data().size(), got);
    for (uint32_t size : {0u, 0xFFFF0001u}) {
        EXPECT_EQ(DropMessage([&] { IPC::SharedMemory::Create(size); }),
                  "IPC: Failed to create shared memory object of size 0: Invalid argument");
    }

    const auto first = IPC::SharedMemory::Create(1);
    const auto second = IPC::SharedMemory::FromDesc({dup(first.Desc().fd), IPC::DescKind::SHARED_MEMORY, 200});
    first.Data()[199] = std::byte{7};
    EXPECT_EQ(second.Data().back(), std::byte{7});
}

TEST(SharedMemory, RefusesASizeThatTheObjectDoesNotHave) {
    const auto memory = IPC::SharedMemory::Create(1);
    const auto before = Testing::OpenDescriptors();
    EXPECT_EQ(DropMessage([&] {
                  IPC::SharedMemory::FromDesc({dup(memory.Desc().fd), IPC::DescKind::SHARED_MEMORY, 65537});
              }),
              "IPC: Failed to map shared memory object of size 65537: Invalid argument");
    EXPECT_EQ(Testing::OpenDescriptors(), before);
}

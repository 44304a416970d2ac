#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <filesystem>

#include "abi/common_messages.h"
#include "abi/ipc/shared_memory.h"
#include "abi/key.h"
#include "abi/netcode_message.h"
#include "support/descriptors.h"
#include "support/drop.h"

using namespace std::literals;
using Testing::DropMessage;
namespace fs = std::filesystem;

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

TEST(Serialize, BoundsACountByTheSizeOfItsElements) {
    const std::string range = "IPC: Size out of range in message", ended = "IPC: Unexpected end of message";
    const auto refusal = [](auto vector, uint32_t count) { return Refusal<decltype(vector)>(AsText(BytesOf(count))); };
    const std::tuple<std::string, std::string, uint32_t> cases[] = {
        {refusal(std::vector<Keyboard::Key>(), 536'870'911), ended, 8},
        {refusal(std::vector<Keyboard::Key>(), 536'870'912), range, 8},
        {refusal(std::vector<std::string>(), 178'956'970), ended, 24},
        {refusal(std::vector<std::string>(), 178'956'971), range, 24},
        {refusal(VM::Completions(), 89'478'485), ended, 48},
        {refusal(VM::Completions(), 89'478'486), range, 48},
        {refusal(std::vector<netField_t>(), 107'374'182), ended, 40},
        {refusal(std::vector<netField_t>(), 107'374'183), range, 40},
        {refusal(std::vector<bool>(), UINT32_MAX), ended, 1},
    };
    for (const auto& [refused, expected, size] : cases)
        EXPECT_EQ(refused, expected) << size;
}

TEST(Serialize, ReadsOnlyKeysThatCanBe) {
    using Keyboard::Key;
    const std::tuple<Key::Kind, int32_t, Key> cases[] = {
        {Key::Kind::CHARACTER, 'A', Key::FromCharacter('a')},
        {Key::Kind::CHARACTER, ' ', Key::FromCharacter(' ')},
        {Key::Kind::CHARACTER, 0x1F, Key()},
        {Key::Kind::CHARACTER, 0xE000, Key()},
        {Key::Kind::CHARACTER, 0xF8FF, Key()},
        {Key::Kind::CHARACTER, 0xF900, Key::FromCharacter(0xF900)},
        {Key::Kind::CHARACTER, 0xF0000, Key()},
        {Key::Kind::KEYNUM, K_LAST, Key::FromKeynum(K_LAST)},
        {Key::Kind::KEYNUM, 357, Key()},
        {Key::Kind::KEYNUM, 0, Key()},
        {Key::Kind::SCANCODE, 511, Key::FromScancode(511)},
        {Key::Kind::SCANCODE, 512, Key()},
        {Key::Kind{4}, 1, Key()},
    };
    for (const auto& [kind, id, expected] : cases) {
        Util::Writer writer;
        writer.Write<std::pair<Key::Kind, int32_t>>(std::pair(kind, id));
        EXPECT_EQ(Util::Reader(writer.Data()).Read<Key>(), expected) << static_cast<int>(kind) << " " << id;
    }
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

TEST(SharedMemory, SkipsTheNamesOfObjectsThatOthersLeft) {
    // A region's name stays in its descriptor's link after it is unlinked.
    const auto numberOf = [](const IPC::SharedMemory& memory) {
        const std::string link = fs::read_symlink("/proc/self/fd/" + std::to_string(memory.Desc().fd));
        return std::stoul(link.substr(link.rfind('.') + 1));
    };
    const auto nameOf = [](unsigned long number) { return Str::Format("/google-nacl-shm--%d.%d", getpid(), number); };

    const auto first = IPC::SharedMemory::Create(1);
    const unsigned long next = numberOf(first) + 1;
    for (unsigned long stale = next; stale < next + 3; ++stale)
        ASSERT_TRUE(UniqueFd(shm_open(nameOf(stale).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)));
    const auto second = IPC::SharedMemory::Create(1);
    EXPECT_EQ(numberOf(second), next + 3);
    for (unsigned long stale = next; stale < next + 3; ++stale) {
        struct stat status {};
        const UniqueFd left(shm_open(nameOf(stale).c_str(), O_RDONLY, 0));
        EXPECT_TRUE(left && fstat(left.Get(), &status) == 0 && status.st_size == 0);
        shm_unlink(nameOf(stale).c_str());
    }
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

/*
 * Checks a 512 MiB arena that hands out zeroed permanent blocks and short-lived temporary ones
 * from its two ends, and then the engine's event queue. The fixture sets the arena up and shuts it
 * down around each arena test. Expected addresses and sizes are worked out from rounding and
 * header sizes, and memory is dirtied before a clear so that the zeroing shows.
 */
#include "engine/core/hunk.h"

#include <gmock/gmock.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "engine/core/cvar_registry.h"
#include "engine/core/event_queue.h"
#include "support/core/log_capture.h"
#include "support/drop.h"

using namespace Testing;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr int64_t TOTAL = 512 << 20;

struct Hunk : testing::Test {
    Hunk() { Hunk_Init(); }
    ~Hunk() override { Hunk_Shutdown(); }

    static char* Alloc(int64_t size) { return static_cast<char*>(Hunk_Alloc(size)); }
};

} // namespace

TEST_F(Hunk, PermanentBlocksAreZeroedAgainAfterAClear) {
    char* first = Alloc(3000);
    std::memset(first, 0xFF, 3000);
    // Sizes round up to 32 bytes: 3000 becomes 3008 and 1 becomes 32. The cvar does not yet count
    // the latest block, while meminfo does: 3008 + 32 = 3040.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Alloc(1)) % 32, 0u);
    EXPECT_EQ(Cvar::GetValue("com_hunkused"), "3008");
    EXPECT_THAT(RunCommands("meminfo"), HasSubstr("     3040 bytes (  0.00 MB) total hunk in use"));

    Hunk_Clear();
    EXPECT_EQ(Cvar::GetValue("com_hunkused"), "0");
    EXPECT_EQ(Alloc(3000), first);
    EXPECT_EQ(std::count(first, first + 3000, 0), 3000);
}

TEST_F(Hunk, ALargeBlockIsZeroedToItsEndsAndNoFurther) {
    // The large block starts 96 bytes in and ends 160 bytes past 2 MiB, so neither end lies on a
    // page boundary. The dirtied 2 * SIZE bytes reach beyond it.
    constexpr int64_t SIZE = (2 << 20) + 64;
    std::memset(Alloc(2 * SIZE), 0xFF, 2 * SIZE);
    Hunk_Clear();

    char* before = Alloc(96);
    std::memset(before, 1, 96);
    char* large = Alloc(SIZE);
    EXPECT_EQ(std::count(large, large + SIZE, 0), SIZE);
    EXPECT_EQ(std::count(before, before + 96, 1), 96);
}

TEST_F(Hunk, TheEndsSwapOnlyWhileNoTemporaryBlockLives) {
    char* bottom = Alloc(0);
    void* temporary = Hunk_AllocateTempMemory(100);
    // 100 bytes and an 8-byte header make 108, rounded up to 112. The block begins 112 below the
    // top and its pointer 8 further on, hence 104.
    EXPECT_EQ(temporary, bottom + TOTAL - 104);
    EXPECT_EQ(Alloc(32), bottom);
    EXPECT_THAT(RunCommands("meminfo"),
                AllOf(HasSubstr("112 bytes (  0.00 MB) high temp\n"), Not(HasSubstr("low temp\n"))));

    Hunk_FreeTempMemory(temporary);
    // With the temporary block gone the ends trade roles: this block comes from the top, and the
    // next temporary one follows the 32 bytes at the bottom and its own header.
    EXPECT_EQ(Alloc(32), bottom + TOTAL - 32);
    EXPECT_EQ(Hunk_AllocateTempMemory(0), bottom + 32 + 8);
}

TEST_F(Hunk, TemporaryBlocksAreAStack) {
    LogCapture log;
    void* first = Hunk_AllocateTempMemory(1);
    void* second = Hunk_AllocateTempMemory(1);
    Hunk_FreeTempMemory(first);
    Hunk_FreeTempMemory(second);
    EXPECT_EQ(log.Text(), "Hunk_FreeTempMemory: not the final block");
    // Freeing out of order gives nothing back, so the space of the first block stays taken and the
    // second address is handed out again.
    EXPECT_EQ(Hunk_AllocateTempMemory(1), second);
    EXPECT_DEATH(Hunk_FreeTempMemory(first), "bad magic");
}

TEST_F(Hunk, RefusesWhatDoesNotFitAndStaysUsable) {
    // 1 << 32 would become 0 if cut to 32 bits, and rounding INT64_MAX up would overflow.
    for (const int64_t size : {TOTAL + 1, int64_t{-1}, int64_t{INT32_MAX}, int64_t{1} << 32, INT64_MAX, INT64_MIN}) {
        EXPECT_THAT(DropMessage([&] { Hunk_Alloc(size); }), HasSubstr("Hunk_Alloc failed on ")) << size;
        EXPECT_THAT(DropMessage([&] { Hunk_AllocateTempMemory(size); }), HasSubstr(": failed on ")) << size;
    }
    // 2^61 elements of 8 bytes are 2^64 bytes, which wraps to 0 in 64 bits.
    EXPECT_NE(DropMessage([] { Hunk_AllocArray<int64_t>(int64_t{1} << 61); }), "");

    // With its 8-byte header this leaves exactly 32 bytes, which the next block fills.
    Hunk_AllocateTempMemory(TOTAL - 8 - 32);
    Alloc(32);
    EXPECT_EQ(DropMessage([] { Hunk_Alloc(1); }), "Hunk_Alloc failed on 32");
}

TEST_F(Hunk, UntouchedPagesTakeNoMemory) {
    const size_t pageSize = getpagesize();
    std::vector<unsigned char> pages(TOTAL / pageSize);
    // mincore needs a page-aligned address, which the first block has, and fills in one byte for
    // each page.
    ASSERT_EQ(mincore(Alloc(1000), TOTAL, pages.data()), 0);
    EXPECT_LE(std::count(pages.begin(), pages.end(), 1) * pageSize, 4u << 20);
}

TEST(EventQueue, AFullQueueLosesItsOldestEvent) {
    struct Numbered : Sys::EventBase {
        explicit Numbered(size_t n) : EventBase(Sys::EventType::CHAR), number(n) {}
        size_t number;
    };
    LogCapture log;
    // One event more than fits, numbered from 0, so number 0 is the one lost.
    for (size_t i = 0; i <= Sys::MAX_QUEUED_EVENTS; i++)
        Com_QueueEvent(std::make_unique<Numbered>(i));
    EXPECT_EQ(log.Text(), "Com_QueueEvent: overflow");
    for (size_t i = 1; i <= Sys::MAX_QUEUED_EVENTS; i++)
        ASSERT_EQ(Com_TakeEvent()->As<Numbered>().number, i);
    EXPECT_EQ(Com_TakeEvent(), nullptr);
}

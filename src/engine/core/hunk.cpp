#include "engine/core/hunk.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/cvar_flags.h"
#include "common/errors.h"
#include "engine/core/cvar.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/legacy_command.h"
#include "engine/core/legacy_cvar.h"
#include "engine/core/log.h"

namespace {

constexpr int64_t MEGABYTE = 1 << 20;
constexpr int64_t PERMANENT_ALIGNMENT = 32;
constexpr int64_t TEMP_ALIGNMENT = 8;
/// How far "com_hunkused" may lag, so that a run of small allocations does not set it each time.
constexpr int64_t USAGE_SLACK = 2500;
/// How much free space beyond the blocks the address sanitizer watches. All of it would be slow to mark.
constexpr int64_t GUARD_SIZE = MEGABYTE;

struct TempHeader {
    static constexpr uint32_t LIVE = 0x89537892, FREED = 0x89537893;

    uint32_t magic;
    /// With this header.
    int32_t size;
};
static_assert(sizeof(TempHeader) == TEMP_ALIGNMENT);

/// Bytes counted from one end of the block.
struct HunkEnd {
    int64_t permanent = 0;
    /// Permanent and temporary blocks together.
    int64_t temp = 0;
    int64_t tempHighwater = 0;
    /// How far free space is poisoned for the address sanitizer. A clear keeps it.
    int64_t watched = 0;

    int64_t Margin() const { return tempHighwater - permanent; }
};

Cvar::Range<Cvar::Cvar<int>> com_hunkMegs("com_hunkMegs", "megabytes of memory to allocate for renderer", Cvar::NONE,
                                          512, 256, 2047);
const cvar_t* com_hunkused;

std::byte* s_hunkData;
int64_t s_hunkTotal;
HunkEnd hunk_low, hunk_high;
HunkEnd* hunk_permanent = &hunk_low;
HunkEnd* hunk_temp = &hunk_high;

/// Lets permanent blocks reuse the pages that temporary ones have already made resident.
void SwapEndsIfWorthwhile() {
    if (hunk_temp->temp == hunk_temp->permanent && hunk_temp->Margin() > hunk_permanent->Margin())
        std::swap(hunk_permanent, hunk_temp);
}

/// The room that a request takes. A size that makes no sense stays as it is, for Fits to refuse.
int64_t BlockSize(int64_t size, int64_t header, int64_t alignment) {
    if (size < 0 || size > INT64_MAX - header - alignment)
        return size;
    return (size + header + alignment - 1) & ~(alignment - 1);
}

bool Fits(int64_t size) {
    return size >= 0 && size <= Hunk_MemoryRemaining();
}

/// Where the bytes from `from` to `to`, counted from an end, begin.
std::byte* Address(const HunkEnd& end, int64_t from, int64_t to) {
    return s_hunkData + (&end == &hunk_low ? from : s_hunkTotal - to);
}

/// Where the last `size` bytes in use at an end begin.
std::byte* LastBlock(const HunkEnd& end, int64_t size) {
    return Address(end, end.temp - size, end.temp);
}

/// Poisons an end that has grown, as far as its guard reaches.
void ExtendWatch(HunkEnd& end) {
    const int64_t unwatched = s_hunkTotal - hunk_low.watched - hunk_high.watched;
    const int64_t growth = std::clamp<int64_t>(end.temp + GUARD_SIZE - end.watched, 0, unwatched);
    ASAN_POISON_MEMORY_REGION(Address(end, end.watched, end.watched + growth), growth);
    end.watched += growth;
}

/// The whole pages of a large block go back to the system instead, which zeroes them if they are ever used. Arrays
/// that are sized for the worst case then cost neither time nor memory.
void Zero(std::byte* block, int64_t size) {
    const auto pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t head = -reinterpret_cast<uintptr_t>(block) % pageSize;
    const size_t pages = size >= MEGABYTE ? (size - head) / pageSize * pageSize : 0;
    if (pages == 0 || madvise(block + head, pages, MADV_DONTNEED) != 0) {
        std::memset(block, 0, size);
        return;
    }
    std::memset(block, 0, head);
    std::memset(block + head + pages, 0, size - head - pages);
}

void Com_Meminfo_f() {
    const Log::Logger log = Log::defaultLogger.WithoutSuppression();
    const auto print = [&](int64_t bytes, const std::string& what) {
        log.Notice("%9i bytes (%6.2f MB) %s", bytes, static_cast<double>(bytes) / MEGABYTE, what);
    };
    const auto printEnd = [&](const HunkEnd& end, const std::string& name) {
        print(end.permanent, name + " permanent");
        if (end.temp != end.permanent)
            print(end.temp, name + " temp");
        print(end.tempHighwater, name + " tempHighwater");
        log.Notice("");
    };

    print(s_hunkTotal, "total hunk");
    log.Notice("");
    printEnd(hunk_low, "low");
    printEnd(hunk_high, "high");
    print(hunk_low.permanent + hunk_high.permanent, "total hunk in use");
    print(std::max<int64_t>(hunk_low.Margin(), 0) + std::max<int64_t>(hunk_high.Margin(), 0), "unused highwater");
}

} // namespace

void Hunk_Init() {
    Hunk_Shutdown();
    Cvar::AddFlags(com_hunkMegs.Name(), Cvar::SET_AT_START);

    // A mapping of its own takes memory only for the pages that get used.
    const int64_t size = com_hunkMegs.Get() * MEGABYTE;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        Sys::Error("Hunk data failed to allocate %iMB", com_hunkMegs.Get());
    s_hunkData = static_cast<std::byte*>(block);
    s_hunkTotal = size;

    Cmd_AddCommand("meminfo", Com_Meminfo_f);
    com_hunkused = Cvar_Get("com_hunkused", "0", Cvar::NONE);
    Hunk_Clear();
}

void Hunk_Shutdown() {
    if (!s_hunkData)
        return;
    for (HunkEnd* end : {&hunk_low, &hunk_high}) {
        ASAN_UNPOISON_MEMORY_REGION(Address(*end, 0, end->watched), end->watched);
        *end = {};
    }
    munmap(s_hunkData, s_hunkTotal);
    s_hunkData = nullptr;
    s_hunkTotal = 0;
}

void Hunk_Clear() {
    for (HunkEnd* end : {&hunk_low, &hunk_high}) {
        ASAN_POISON_MEMORY_REGION(Address(*end, 0, end->watched), end->watched);
        *end = {.watched = end->watched};
    }
    hunk_permanent = &hunk_low;
    hunk_temp = &hunk_high;
    Cvar_Set("com_hunkused", "0");
    Log::Debug("Hunk_Clear: reset the hunk ok");
}

int64_t Hunk_MemoryRemaining() {
    return s_hunkTotal - hunk_low.temp - hunk_high.temp;
}

void* Hunk_Alloc(int64_t size) {
    if (!s_hunkData)
        Sys::Error("Hunk_Alloc: Hunk memory system not initialized");
    SwapEndsIfWorthwhile();

    const int64_t blockSize = BlockSize(size, 0, PERMANENT_ALIGNMENT);
    if (!Fits(blockSize))
        Sys::Drop("Hunk_Alloc failed on %i", blockSize);
    hunk_permanent->temp = hunk_permanent->permanent += blockSize;
    ExtendWatch(*hunk_permanent);

    std::byte* block = LastBlock(*hunk_permanent, blockSize);
    ASAN_UNPOISON_MEMORY_REGION(block, blockSize);
    Zero(block, blockSize);
    ASAN_POISON_MEMORY_REGION(block + size, blockSize - size);

    if (const int64_t used = hunk_low.permanent + hunk_high.permanent; used > com_hunkused->intValue + USAGE_SLACK)
        Cvar_Set("com_hunkused", std::to_string(used));
    return block;
}

void* Hunk_AllocateTempMemory(int64_t size) {
    SwapEndsIfWorthwhile();

    const int64_t blockSize = BlockSize(size, sizeof(TempHeader), TEMP_ALIGNMENT);
    if (!Fits(blockSize))
        Sys::Drop("Hunk_AllocateTempMemory: failed on %i", blockSize);
    hunk_temp->temp += blockSize;
    hunk_temp->tempHighwater = std::max(hunk_temp->tempHighwater, hunk_temp->temp);
    ExtendWatch(*hunk_temp);

    std::byte* block = LastBlock(*hunk_temp, blockSize);
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(TempHeader) + size);
    return new (block) TempHeader{TempHeader::LIVE, static_cast<int32_t>(blockSize)} + 1;
}

void Hunk_FreeTempMemory(void* block) {
    TempHeader* header = static_cast<TempHeader*>(block) - 1;
    if (header->magic != TempHeader::LIVE)
        Sys::Error("Hunk_FreeTempMemory: bad magic");
    header->magic = TempHeader::FREED;
    ASAN_POISON_MEMORY_REGION(block, header->size - sizeof(TempHeader));

    if (reinterpret_cast<std::byte*>(header) == LastBlock(*hunk_temp, header->size))
        hunk_temp->temp -= header->size;
    else
        Log::Notice("Hunk_FreeTempMemory: not the final block");
}

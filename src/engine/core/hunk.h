#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

// The hunk is one large block from which the renderer carves data that lives as long as a map.
// Permanent blocks grow from one end and temporary ones from the other. Main thread only.

/// Allocates the block, whose size "com_hunkMegs" gives, and registers "meminfo".
void Hunk_Init();
/// Frees the block.
void Hunk_Shutdown();
/// Empties the hunk: every block handed out so far becomes invalid.
void Hunk_Clear();
/// The bytes that are still free.
int64_t Hunk_MemoryRemaining();

/// A zero-filled block, aligned to 32 bytes, that lasts until the next clear.
/// Drops when `size` is negative or does not fit.
void* Hunk_Alloc(int64_t size);

/// An uninitialised block, aligned to 8 bytes. Drops when `size` is negative or does not fit.
void* Hunk_AllocateTempMemory(int64_t size);
/// Frees a temporary block. Only the most recent one gives its space back.
void Hunk_FreeTempMemory(void* block);

/// `count` value-initialised objects in a permanent block. No destructor ever runs for them.
template <typename T>
std::span<T> Hunk_AllocArray(int64_t count) {
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= 32);
    int64_t size;
    if (__builtin_mul_overflow(count, sizeof(T), &size))
        size = INT64_MAX;
    T* objects = static_cast<T*>(Hunk_Alloc(size));
    if constexpr (!std::is_trivially_default_constructible_v<T>)
        std::uninitialized_value_construct_n(objects, count);
    return {objects, static_cast<size_t>(count)};
}

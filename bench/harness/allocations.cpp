/*
 * Replaces the global operator new with one that counts calls per thread, so that AllocatesNothing
 * can compare the count around some work. Memory taken straight from malloc is not counted.
 */
#include "harness/allocations.h"

#include <cstdlib>
#include <new>

namespace {

thread_local size_t allocations = 0;

} // namespace

namespace Bench {

bool AllocatesNothing(const std::function<void()>& work) {
    const size_t before = allocations;
    work();
    return allocations == before;
}

} // namespace Bench

void* operator new(size_t size) {
    allocations++;
    if (void* block = std::malloc(size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, size_t) noexcept {
    std::free(block);
}

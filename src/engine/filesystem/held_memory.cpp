/*
 * Counts, for each owner, the bytes that its live HeldMemory objects stand for, and bounds each
 * count by MaxHeldBytes(). Take adds to a count; the destructor, or an assignment over the object,
 * subtracts the same amount. A separate variable says whose reads are under way, and ReadingFor
 * swaps it and puts it back, so that nested scopes unwind in order.
 */
#include "engine/filesystem/held_memory.h"

#include <array>
#include <utility>

#include "engine/filesystem/settings.h"

namespace FS {
namespace {

std::array<uint64_t, 3> held{};
Owner reader = Owner::ENGINE;

uint64_t& HeldOf(Owner owner) {
    return held[static_cast<size_t>(owner)];
}

} // namespace

const char* OwnerName(Owner owner) {
    switch (owner) {
    case Owner::ENGINE: return "engine";
    case Owner::CGAME: return "cgame";
    case Owner::SGAME: return "sgame";
    }
    return "unknown";
}

Owner Reader() {
    return reader;
}

ReadingFor::ReadingFor(Owner owner) : previous_(std::exchange(reader, owner)) {}

ReadingFor::~ReadingFor() {
    reader = previous_;
}

HeldMemory::HeldMemory(HeldMemory&& other) noexcept : owner_(other.owner_), bytes_(std::exchange(other.bytes_, 0)) {}

HeldMemory& HeldMemory::operator=(HeldMemory&& other) noexcept {
    if (this != &other) {
        HeldOf(owner_) -= bytes_;
        owner_ = other.owner_;
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

HeldMemory::~HeldMemory() {
    HeldOf(owner_) -= bytes_;
}

std::optional<HeldMemory> HeldMemory::Take(Owner owner, uint64_t bytes) {
    uint64_t& ownerHeld = HeldOf(owner);
    // Compared by subtraction, so that no sum can overflow: with a limit of 100 and 70 held, 30
    // more pass and 31 fail.
    if (bytes > MaxHeldBytes() || ownerHeld > MaxHeldBytes() - bytes)
        return std::nullopt;
    ownerHeld += bytes;
    return HeldMemory(owner, bytes);
}

uint64_t HeldBy(Owner owner) {
    return HeldOf(owner);
}

uint64_t LeftOf(Owner owner) {
    const uint64_t held = HeldOf(owner), max = MaxHeldBytes();
    return held < max ? max - held : 0;
}

} // namespace FS

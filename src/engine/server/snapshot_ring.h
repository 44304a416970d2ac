#pragma once

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "abi/entity_state.h"
#include "engine/network/delta.h"

/// The entity states of the snapshots sent, shared by all clients; the state of count n is in slot n mod size().
/// A state that several slots hold alike, as one entity seen by many clients in a frame or standing still over
/// frames, is stored once, so that building and coding snapshots touch far less memory. Each stored state has a
/// stamp that no other state of the process gets, so equal stamps mean the same state without comparing them.
///
/// The states stored for one number in a row form its chain, and the chain keeps the words that changed along it:
/// two states of a chain differ in no other word, so comparing them reads only those.
class SnapshotRing {
public:
    /// `count` slots that all hold `fill`, like the vector this stands in for.
    void assign(size_t count, const entityState_t& fill) {
        slotCount_ = count;
        // Each slot stores at most one new state, so a state stored at most `reuseSpan_` states ago outlives every
        // slot that can still refer to it when `count + reuseSpan_` states are kept. The place of the next state is
        // then held at most by the slot being put, so a state may be copied there before it is known to be new.
        const size_t kept = std::bit_ceil(count + count / 2);
        reuseSpan_ = kept - count;
        mask_ = kept - 1;
        pool_.assign(kept, fill);
        // States are stamped in a row, which the span above relies on, from a range that is this filling's alone.
        nextStamp_ = ++fillings_ << 40;
        slots_.assign(count, nextStamp_++);
        numbers_.assign(count, fill.number);
        lastStored_.assign(MAX_GENTITIES, 0);
        lastRound_.assign(MAX_GENTITIES, 0);
        chains_.assign(MAX_GENTITIES, Chain());
    }

    size_t size() const { return slotCount_; }

    const entityState_t& operator[](size_t slot) const { return pool_[slots_[slot] & mask_]; }
    uint64_t Stamp(size_t slot) const { return slots_[slot]; }
    /// The number of the state in `slot`, without a look at the state.
    int Number(size_t slot) const { return numbers_[slot]; }
    /// Starts bringing the state in `slot` to the cache, for a walk that will read it soon: the lines that hold the
    /// words that may differ from the other states of its chain.
    void Prefetch(size_t slot) const {
        const int number = numbers_[slot];
        const uint64_t words = number >= 0 && number < MAX_GENTITIES ? chains_[number].words : ~uint64_t{0};
        const auto address = reinterpret_cast<uintptr_t>(&pool_[slots_[slot] & mask_]);
        constexpr uint64_t ALL = (uint64_t{1} << sizeof(entityState_t) / 4) - 1;
        for (uint64_t left = words & ALL; left != 0;) {
            const uintptr_t line = (address + std::countr_zero(left) * 4) & ~uintptr_t{63};
            __builtin_prefetch(reinterpret_cast<const void*>(line));
            // The words from the next line on.
            const auto next = static_cast<int>((line + 64 - address) / 4);
            left = next >= 64 ? 0 : left & ~((uint64_t{1} << next) - 1);
        }
    }

    /// A bit for each word in which the states of the two slots may differ: the words that changed along their chain
    /// when both lie on one, else all.
    uint64_t MayDiffer(size_t oldSlot, size_t newSlot) const {
        const int number = numbers_[newSlot];
        if (numbers_[oldSlot] != number || number < 0 || number >= MAX_GENTITIES)
            return ~uint64_t{0};
        const Chain& chain = chains_[number];
        return slots_[oldSlot] >= chain.start && slots_[newSlot] >= chain.start ? chain.words : ~uint64_t{0};
    }

    /// Puts a copy of `state` in `slot`, as the state of `number`, which it carries whatever its copy said; read once.
    /// The caller names the `round` of states that it is in, within which the state of a number does not change: a
    /// number already put in the round is given the state stored then, unread.
    void Put(size_t slot, int number, const void* state, uint64_t round) {
        uint64_t& last = lastStored_[number];
        uint64_t& lastRound = lastRound_[number];
        Chain& chain = chains_[number];
        const bool expired = last == 0 || last + reuseSpan_ < nextStamp_;
        if (expired || lastRound != round) {
            // Copied first where the next state goes, and compared as copied.
            entityState_t& copy = pool_[nextStamp_ & mask_];
            std::memcpy(&copy, state, sizeof(entityState_t));
            copy.number = number;
            const uint64_t changed = expired ? 0 : MSG_DifferingWords(pool_[last & mask_], copy);
            if (expired || changed != 0) {
                last = nextStamp_++;
                if (expired)
                    chain = {.start = last};
                chain.words |= changed;
            }
        }
        lastRound = round;
        slots_[slot] = last;
        numbers_[slot] = number;
    }

private:
    inline static uint64_t fillings_ = 0;

    /// The states of a number from `start` on, and the words that changed between any two of them.
    struct Chain {
        uint64_t start = std::numeric_limits<uint64_t>::max();
        uint64_t words = 0;
    };

    size_t slotCount_ = 0;
    /// The stamp of each slot's state, which is at stamp & mask_ in `pool_`.
    std::vector<uint64_t> slots_;
    /// The number of each slot's state, kept beside the stamps so that walking snapshots in step reads no state.
    std::vector<int32_t> numbers_;
    std::vector<entityState_t> pool_;
    uint64_t mask_ = 0;
    size_t reuseSpan_ = 0;
    uint64_t nextStamp_ = 0;
    /// Per entity number, the stamp of its latest stored state, 0 for none.
    std::vector<uint64_t> lastStored_;
    /// Per entity number, the round of its latest put.
    std::vector<uint64_t> lastRound_;
    std::vector<Chain> chains_;
};

#pragma once

#include <bit>
#include <cstring>
#include <vector>

#include "abi/entity_state.h"

/// The entity states of the snapshots sent, shared by all clients; the state of count n is in slot n mod size().
/// A state that several slots hold alike, as one entity seen by many clients in a frame or standing still over
/// frames, is stored once, so that building and coding snapshots touch far less memory. Each stored state has a
/// stamp that no other state of the process gets, so equal stamps mean the same state without comparing them.
class SnapshotRing {
public:
    /// `count` slots that all hold `fill`, like the vector this stands in for.
    void assign(size_t count, const entityState_t& fill) {
        slotCount_ = count;
        // Each slot stores at most one new state, so a state stored at most `reuseSpan_` states ago outlives every
        // slot that can still refer to it when `count + reuseSpan_` states are kept.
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
    }

    size_t size() const { return slotCount_; }

    const entityState_t& operator[](size_t slot) const { return pool_[slots_[slot] & mask_]; }
    uint64_t Stamp(size_t slot) const { return slots_[slot]; }
    /// The number of the state in `slot`, without a look at the state.
    int Number(size_t slot) const { return numbers_[slot]; }
    /// Starts bringing the state in `slot` to the cache, for a walk that will read it soon.
    void Prefetch(size_t slot) const {
        const auto* state = reinterpret_cast<const char*>(&pool_[slots_[slot] & mask_]);
        for (size_t line = 0; line < sizeof(entityState_t); line += 64)
            __builtin_prefetch(state + line);
    }

    /// Puts a copy of `state`, whose number is `number`, in `slot`; read once. The caller names the `round` of states
    /// that it is in, within which the state of a number does not change: a number already put in the round is given
    /// the state stored then, unread.
    void Put(size_t slot, int number, const void* state, uint64_t round) {
        uint64_t& last = lastStored_[number];
        uint64_t& lastRound = lastRound_[number];
        const bool expired = last == 0 || last + reuseSpan_ < nextStamp_;
        if (expired || (lastRound != round && std::memcmp(&pool_[last & mask_], state, sizeof(entityState_t)) != 0)) {
            last = nextStamp_++;
            std::memcpy(&pool_[last & mask_], state, sizeof(entityState_t));
        }
        lastRound = round;
        slots_[slot] = last;
        // As stored, which is what the state says even where the caller's copy was changed while it was read.
        numbers_[slot] = pool_[last & mask_].number;
    }

private:
    inline static uint64_t fillings_ = 0;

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
};

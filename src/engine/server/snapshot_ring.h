#pragma once

#include <cstring>
#include <vector>

#include "abi/entity_state.h"

/// The entity states of the snapshots sent, shared by all clients; the state of count n is in slot n mod size().
/// A state that several slots hold alike, as one entity seen by many clients in a frame or standing still over
/// frames, is stored once, so that building and coding snapshots touch far less memory. Equal slots then share one
/// address, which tells the coder that nothing changed without comparing.
class SnapshotRing {
public:
    /// `count` slots that all hold `fill`, like the vector this stands in for.
    void assign(size_t count, const entityState_t& fill) {
        slotCount_ = count;
        slots_.assign(count, 0);
        // Each slot stores at most one new state, so a state that was stored at most `count / 2` states ago outlives
        // every slot that can still refer to it when one and a half rings of states are kept.
        reuseSpan_ = count / 2;
        pool_.assign(count + reuseSpan_, fill);
        nextState_ = 1;
        lastStored_.assign(MAX_GENTITIES, 0);
    }

    size_t size() const { return slotCount_; }

    const entityState_t& operator[](size_t slot) const { return pool_[slots_[slot]]; }

    /// Puts a copy of `state`, whose number is `number`, in `slot`; read once.
    void Put(size_t slot, int number, const void* state) {
        uint64_t& last = lastStored_[number];
        // `last` is one more than the count of the entity's latest stored state, 0 for none.
        if (last == 0 || last + reuseSpan_ <= nextState_ ||
            std::memcmp(&pool_[(last - 1) % pool_.size()], state, sizeof(entityState_t)) != 0) {
            std::memcpy(&pool_[nextState_ % pool_.size()], state, sizeof(entityState_t));
            last = ++nextState_;
        }
        slots_[slot] = static_cast<uint32_t>((last - 1) % pool_.size());
    }

private:
    size_t slotCount_ = 0;
    /// For each slot, where its state is in `pool_`.
    std::vector<uint32_t> slots_;
    std::vector<entityState_t> pool_;
    size_t reuseSpan_ = 0;
    /// The count of states stored so far, of which state c is at c mod pool_.size().
    uint64_t nextState_ = 0;
    std::vector<uint64_t> lastStored_;
};

/*
 * Holds three slots for log targets and passes each line to the slots whose bit is set in the
 * mask. A slot offers its target the waiting lines together with the new one, and keeps them all
 * if there is no target or it refuses. Every slot has its own lock, held while its target works.
 */
#include "engine/core/log_target.h"

#include <array>
#include <iterator>
#include <mutex>
#include <utility>

#include "engine/core/immortal.h"
#include "engine/core/process.h"

namespace Log {
namespace {

constexpr size_t MAX_WAITING_LINES = 512;

class TargetSlot {
public:
    // Waits for a delivery on another thread to finish, so afterwards no other thread is using the
    // old target through this slot. Waiting lines reach the new target with the next line, not at
    // once.
    Target* Exchange(Target* target) {
        const std::lock_guard lock(mutex_);
        return std::exchange(target_, target);
    }

    void Deliver(const Event& event) {
        const std::lock_guard lock(mutex_);

        // The target gets a list of its own, so that it can log while it walks it.
        std::vector<Event> lines = std::exchange(waiting_, {});
        lines.push_back(event);
        try {
            if (!target_ || !target_->Process(lines))
                PutBack(std::move(lines));
        } catch (...) {
            PutBack(std::move(lines));
            throw;
        }
    }

private:
    void PutBack(std::vector<Event> lines) {
        // Lines that were logged and refused during Process are newer, so they go behind. If A and
        // B were refused and C came meanwhile, the order is A, B, C.
        std::move(waiting_.begin(), waiting_.end(), std::back_inserter(lines));
        waiting_ = std::move(lines);
        if (waiting_.size() > MAX_WAITING_LINES)
            waiting_.clear();
    }

    // Recursive because a target that logs from Process comes back to this slot on the same
    // thread.
    std::recursive_mutex mutex_;
    Target* target_ = nullptr;
    std::vector<Event> waiting_;
};

using TargetSlots = std::array<TargetSlot, 3>;

} // namespace

Target* SetTarget(Slot slot, Target* target) {
    return Immortal<TargetSlots>()[static_cast<size_t>(slot)].Exchange(target);
}

void Dispatch(const Event& event, int mask) {
    if (Sys::processTerminating)
        return;

    TargetSlots& slots = Immortal<TargetSlots>();
    for (size_t i = 0; i < slots.size(); i++) {
        if (mask & (1 << i))
            slots[i].Deliver(event);
    }
}

} // namespace Log

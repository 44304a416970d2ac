#pragma once

#include <vector>

#include "engine/core/log.h"

namespace Log {

/// The places for a target. Slot n answers to bit n of a target mask.
enum class Slot { CONSOLE, TERMINAL, FILE };

/// Somewhere that log lines go.
class Target {
public:
    virtual ~Target() = default;

    /// Takes the waiting lines, oldest first, or returns false to be offered them again with the next
    /// line; past 512 they are all discarded. Runs on whichever thread logged, under the slot's
    /// recursive lock, and may log.
    virtual bool Process(const std::vector<Event>& lines) = 0;
};

/// Puts `target`, which is not owned, in a slot and returns the one that was there. Lines for an empty
/// slot wait as if refused. Any thread, and during static initialisation.
Target* SetTarget(Slot slot, Target* target);

} // namespace Log

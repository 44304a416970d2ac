#pragma once

#include <cstdint>

#include "engine/core/clock.h"

namespace Cmd {

/// Counts a frame and moves the "delay" commands that are due to the end of the command buffer.
void RunDelayedCommands(int64_t nowNanoseconds = Sys::Nanoseconds());

} // namespace Cmd

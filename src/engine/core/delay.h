#pragma once

#include <cstdint>

#include "engine/core/clock.h"

namespace Cmd {

/// Counts a frame and moves the "delay" commands that are due to the end of the command buffer.
void RunDelayedCommands(int64_t nowNanoseconds = Sys::Nanoseconds());

class Environment;

/// The delays made in an environment that goes run in the default one.
void ForgetDelays(const Environment* env);

/// Drops the delays made in an environment.
void DiscardDelays(const Environment* env);

} // namespace Cmd

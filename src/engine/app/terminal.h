#pragma once

#include <string>

#include "engine/core/event_queue.h"

// The console on the standard streams. On a terminal it runs in character mode, with line editing, history and
// completion; otherwise in line mode, where the lines of standard input become events.

namespace Sys {

struct ConsoleInputEvent final : EventBase {
    explicit ConsoleInputEvent(std::string lines) : EventBase(EventType::CONSOLE_INPUT), text(std::move(lines)) {}

    /// One or more whole lines.
    std::string text;
};

} // namespace Sys

/// Chooses the mode and sets the terminal up for it.
void CON_Init_TTY();

/// Handles one key, or queues at most one event. Never waits. Main thread only.
void CON_Input_TTY();

/// Puts the terminal back as it was found. Any thread.
void CON_Shutdown_TTY();

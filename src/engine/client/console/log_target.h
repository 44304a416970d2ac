#pragma once

#include <string>
#include <vector>

// The console's slot of the log, which any thread may fill.

/// Empties the queue of lines that the log has handed over, oldest first. Holds the queue's lock only to move it.
/// Also tells the target whether `cl_noprint` has it throw lines away, and whether there is a window: without one it
/// refuses them, and the log keeps them for later.
std::vector<std::string> Con_TakeBufferedLines();

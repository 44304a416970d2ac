#pragma once

namespace Console {

/// Reads the history from the home path, and has it saved there after every line from now on.
void OpenHistoryFile();

} // namespace Console

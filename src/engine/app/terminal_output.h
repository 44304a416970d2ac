#pragma once

#include <string>
#include <string_view>

// What the terminal shows: the log, which goes to standard error, and in character mode the input line below it,
// which goes to standard output. Any thread.

/// Prints log text above the input line.
void CON_Print(std::string_view text);

/// Begins or ends character mode, which has the input line and colours. Ending it erases the prompt.
void CON_SetCharacterMode(bool on);

/// Redraws the input line with another text.
void CON_SetInputLine(std::u32string text);

/// Leaves the input line standing, and starts an empty one below it.
void CON_FinishInputLine();

#pragma once

#include <optional>
#include <string>
#include <string_view>

// The lines that were run from any console field, oldest first. Any thread.
namespace Console::History {

size_t Size();
/// Nothing for an index past the newest line.
std::optional<std::string> Line(size_t index);

/// Appends a line unless it repeats the newest one, and saves the history.
void Add(std::string_view line);

/// Replaces the history by the lines of a saved text. What follows its last newline is ignored.
void Load(std::string_view saved);
/// Names where the history is saved. The hook gets the newest 512 lines, each with its newline, and must not use the
/// history.
void SetSaveHook(void (*hook)(std::string_view saved));

} // namespace Console::History

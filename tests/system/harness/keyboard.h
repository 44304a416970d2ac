#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace Testing {

/// Runs xdotool with these arguments on the display that the engine's window is on, which has the focus there.
void Xdotool(std::vector<std::string> arguments);

/// Presses and releases keys, named as xdotool names them.
void Keys(std::initializer_list<std::string> names);

/// Types text, a character at a time.
void Type(const std::string& text);

} // namespace Testing

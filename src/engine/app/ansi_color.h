#pragma once

#include <string>
#include <string_view>

/// The text with each colour code replaced by the escape for the nearest of a terminal's sixteen colours. A newline
/// ends the colour.
std::string ColorCodesToAnsi(std::string_view text);

#pragma once

#include <string>
#include <string_view>

/// Acts on a server command that concerns the engine. True if cgame is to get the command too, as `newText`: pass a
/// copy of `text` there, which the last piece of a big config string replaces by the whole. Drops on "disconnect" and
/// on a bad config string.
bool CL_HandleServerCommand(std::string_view text, std::string& newText);

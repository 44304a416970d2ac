#pragma once

#include <map>
#include <string>
#include <string_view>

#include "common/errors.h"

// An info string is `\key\value\key\value`. Its keys ignore case; those of an InfoMap do not.

/// An info string is shorter than this, or than the second if it is a big one. A longer one makes the Info_ functions
/// drop.
inline constexpr size_t MAX_INFO_STRING = 1024;
inline constexpr size_t BIG_INFO_STRING = 8192;

using InfoMap = std::map<std::string, std::string, std::less<>>;

/// The value of the first pair with this key, or the empty text.
std::string Info_ValueForKey(std::string_view info, std::string_view key);

/// Removes the first pair with this key.
void Info_RemoveKey(std::string& info, std::string_view key, bool big = false);

/// Removes every pair of the key and appends it with its new value, if that is not empty. A backslash, semicolon or
/// double quote is refused with a notice. So is a pair that does not fit, which leaves the key removed.
void Info_SetValueForKey(std::string& info, std::string_view key, std::string_view value, bool big = false);

/// The pairs that have both a key and a value, in their order, each after a backslash. What is left out (an empty key
/// or value, a key without a value at the end) is split differently by different readers. There is no limit on the
/// length.
std::string Info_WholePairs(std::string_view info);

/// Prints the pairs in two columns, one line each; a command passes its own output.
void Info_Print(std::string_view info, void (*print)(std::string_view line) = Sys::Notice);

/// The first character is taken to be the leading backslash. Of two pairs with one key the later wins.
InfoMap InfoStringToMap(std::string_view info);

/// Sets a key that the engine owns in a map that may hold text from elsewhere: every key equal to it ignoring case
/// gives way first, since readers of the info string find the first of them. An empty value leaves none.
void InfoMapSet(InfoMap& map, std::string_view key, std::string_view value);

/// Leaves out pairs with an empty value or a backslash. There is no limit on the length.
std::string InfoMapToString(const InfoMap& map);

#pragma once

#include <map>
#include <string>
#include <string_view>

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

/// Removes the key and appends it with its new value, if that is not empty. A backslash, semicolon or double quote is
/// refused with a notice. So is a pair that does not fit, which leaves the key removed.
void Info_SetValueForKey(std::string& info, std::string_view key, std::string_view value, bool big = false);

/// Logs the pairs in two columns.
void Info_Print(std::string_view info);

/// The first character is taken to be the leading backslash. Of two pairs with one key the later wins.
InfoMap InfoStringToMap(std::string_view info);

/// Leaves out pairs with an empty value or a backslash. There is no limit on the length.
std::string InfoMapToString(const InfoMap& map);

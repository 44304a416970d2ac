#pragma once

#include <string>
#include <string_view>

// Paths as text. The only separator is '/', and nothing here touches the disk.
namespace FS::Path {

/// Joins two paths with one '/'. If either is empty, gives the other.
std::string Build(std::string_view base, std::string_view relative);

/// The text before the last '/' that is not the last character: "a/b/c" and "a/b/c/" give "a/b".
std::string DirName(std::string_view path);

/// The last component from its last '.' on, or nothing if it has none. A view into `path`.
std::string_view Extension(std::string_view path);

std::string StripExtension(std::string_view path);

/// The rule for every path that comes from outside: ASCII letters, digits and "+-_~", with single
/// '.' or '/' between them, so that it cannot leave the folder that it is relative to. A folder may
/// also be empty or end in '/'.
bool IsValid(std::string_view path, bool allowFolder);

} // namespace FS::Path

/*
 * Joins, splits and checks paths purely as text, with no state between calls.
 */
#include "engine/filesystem/path.h"

#include "common/text.h"

namespace FS::Path {
namespace {

bool IsDelimiter(char c) {
    return c == '.' || c == '/';
}

bool IsNameCharacter(char c) {
    return Str::IsAlnum(c) || c == '+' || c == '-' || c == '_' || c == '~';
}

} // namespace

std::string Build(std::string_view base, std::string_view relative) {
    std::string path(base);
    if (!base.empty() && !relative.empty() && !base.ends_with('/'))
        path += '/';
    path += relative;
    return path;
}

std::string DirName(std::string_view path) {
    // Leaves a final '/' out of the search. For an empty path the count wraps, and substr cuts it
    // to the length, giving an empty result.
    size_t slash = path.substr(0, path.size() - 1).rfind('/');
    return std::string(path.substr(0, slash == path.npos ? 0 : slash));
}

std::string_view Extension(std::string_view path) {
    // In "a.b/c" the last match is the '/', so a folder's dot is not taken for an extension.
    size_t last = path.find_last_of("./");
    return last != path.npos && path[last] == '.' ? path.substr(last) : std::string_view();
}

std::string StripExtension(std::string_view path) {
    path.remove_suffix(Extension(path).size());
    return std::string(path);
}

bool IsValid(std::string_view path, bool allowFolder) {
    // Starting as if after a '/' rejects a leading '.' or '/', and with it "..", "/etc" and hidden
    // names.
    char previous = '/';
    for (char c : path) {
        if (!IsNameCharacter(c) && (!IsDelimiter(c) || IsDelimiter(previous)))
            return false;
        previous = c;
    }
    return previous == '/' ? allowFolder : previous != '.';
}

} // namespace FS::Path

#include "engine/filesystem/pak_dependencies.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_search.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/settings.h"

namespace FS::PakPath {
namespace {

constexpr std::string_view WHITESPACE = " \t\r";

/// The deleted file names under each pak name.
std::map<std::string, std::set<std::string, std::less<>>> deletedFileSet;

void SkipWhitespace(std::string_view& line) {
    line.remove_prefix(std::min(line.find_first_not_of(WHITESPACE), line.size()));
}

/// Takes the next word, and the whitespace on both sides of it, off the line.
std::string_view TakeWord(std::string_view& line) {
    SkipWhitespace(line);
    std::string_view word = line.substr(0, line.find_first_of(WHITESPACE));
    line.remove_prefix(word.size());
    SkipWhitespace(line);
    return word;
}

/// Calls `visit` with the number, the first word and the rest of each line that is not blank.
void ForEachLine(std::string_view text, auto visit) {
    for (int number = 1; !text.empty(); number++) {
        std::string_view line = Str::TakeUntil(text, '\n');
        if (std::string_view pakName = TakeWord(line); !pakName.empty())
            visit(number, pakName, line);
    }
}

const PakInfo& FindDependency(const PakInfo& of, std::string_view name, std::string_view version) {
    if (const PakInfo* found = version.empty() ? FindPak(name) : FindPak(name, version))
        return *found;
    if (version.empty())
        fsLogs.Warn("Could not find pak '%s' required by '%s'", name, of.path);
    else
        fsLogs.Warn("Could not find pak '%s' with version '%s' required by '%s'", name, version, of.path);
    throw std::system_error(filesystem_error::missing_dependency);
}

} // namespace

void ApplyDeletions(const PakInfo& pak, std::string_view text) {
    // Trailing blanks and a carriage return stay part of the file's name: every peer must hide the same files.
    ForEachLine(text, [&](int line, std::string_view pakName, std::string_view fileName) {
        if (fileName.empty()) {
            fsLogs.Warn("Invalid deleted file list specification on line %d in %s", line,
                        Path::Build(pak.path, DELETED_FILE));
            return;
        }
        fsLogs.Debug("Deleted file %s from %s in %s", fileName, pakName, pak.path);
        deletedFileSet[std::string(pakName)].emplace(fileName);
    });
}

bool FileIsDeleted(const PakInfo& pak, std::string_view name) {
    auto files = deletedFileSet.find(pak.name);
    return files != deletedFileSet.end() && files->second.contains(name);
}

void ClearDeletions() {
    deletedFileSet.clear();
}

void LoadDependencies(const PakInfo& pak, std::string_view text, std::string_view pathPrefix) {
    ForEachLine(text, [&](int line, std::string_view name, std::string_view rest) {
        std::string_view version = TakeWord(rest);
        if (rest.empty())
            InternalLoadPak(FindDependency(pak, name, version), std::nullopt, pathPrefix, true);
        else
            fsLogs.Warn("Invalid dependency specification on line %d in %s", line, Path::Build(pak.path, DEPS_FILE));
    });
}

} // namespace FS::PakPath

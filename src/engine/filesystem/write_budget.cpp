/*
 * Counts what a module makes and writes against the current settings. A request is added only if
 * it fits, so a refusal uses up nothing and a smaller request may still pass. AdmitsFile must be
 * asked before the file is made, since it counts what does not exist yet.
 */
#include "engine/filesystem/write_budget.h"

#include <utility>

#include "common/format.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/settings.h"

namespace FS {
namespace {

/// The entries of the path that do not exist yet: the file, and the folders on its way.
uint64_t Missing(std::string_view path) {
    if (!Path::IsValid(path, false))
        return 0;
    uint64_t missing = !HomePath::FileExists(path);
    // With only "a" present, "a/b/c.txt" counts 2: the file and "a/b".
    for (size_t slash = path.find('/'); slash != path.npos; slash = path.find('/', slash + 1))
        missing += !HomePath::FileExists(path.substr(0, slash));
    return missing;
}

} // namespace

bool WriteBudget::AdmitsFile(std::string_view path) {
    const uint64_t missing = Missing(path);
    if (entries_ + missing > uint64_t(fs_maxWrittenFiles.Get()))
        return Refuse(Str::Format("'%s'", path));
    entries_ += missing;
    return true;
}

bool WriteBudget::AdmitsBytes(uint64_t bytes) {
    const uint64_t limit = MaxWrittenBytes();
    // The setting may have been lowered below `bytes_`, which the first test catches before the
    // subtraction can wrap. With 100 left, 100 passes and 101 does not.
    if (bytes_ > limit || bytes > limit - bytes_)
        return Refuse(Str::Format("a write of %d bytes", bytes));
    bytes_ += bytes;
    return true;
}

bool WriteBudget::Refuse(std::string_view what) {
    if (!std::exchange(told_, true)) {
        Log::Warn(
            "%s VM may make %d files and folders and write %d MiB in each start (fs_maxWrittenFiles, "
            "fs_maxWrittenSize): refusing %s, and all that it would make or write past those bounds until it starts "
            "again",
            module_, fs_maxWrittenFiles.Get(), fs_maxWrittenSize.Get(), what);
    }
    return false;
}

} // namespace FS

/*
 * Describes the build and finds the system's folders through the environment and /proc, with
 * fallbacks for what is not set.
 */
#include "engine/app/platform.h"

#include <cstdlib>

#include "common/format.h"
#include "common/product.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"

namespace Sys {

std::string VersionString() {
    return Str::Format("%s %s Linux amd64 %s", PRODUCT_NAME, PRODUCT_VERSION, __DATE__);
}

std::string DefaultHomePath() {
    // An empty variable counts as unset. With only HOME set, to "/home/user", the result is the
    // product's folder in "/home/user/.local/share".
    if (const std::string_view data = GetEnv("XDG_DATA_HOME"); !data.empty())
        return FS::Path::Build(data, PRODUCT_NAME_LOWER);
    if (const std::string_view home = GetEnv("HOME"); !home.empty())
        return FS::Path::Build(FS::Path::Build(home, ".local/share"), PRODUCT_NAME_LOWER);
    return "";
}

std::string ExecutableFolder() {
    std::string error;
    return FS::Path::DirName(FS::GetRealPath("/proc/self/exe", error).value_or(""));
}

std::string TemporaryFolder() {
    const std::string_view folder = GetEnv("TMPDIR");
    return std::string(folder.empty() ? "/tmp" : folder);
}

// The view points into the environment itself, so a later change to the variable can invalidate
// it.
std::string_view GetEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace Sys

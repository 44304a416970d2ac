/*
 * Builds a folder of symbolic links in which one module's name leads to the hostile program, and
 * the options that make an engine load from it.
 */
#include "system/harness/hostile_library.h"

#include <filesystem>

#include "common/format.h"

namespace Testing {

HostileLibrary::HostileLibrary(std::string_view module) {
    for (const char* file : {"nacl_loader", "irt_core-amd64.nexe", "pkg"})
        std::filesystem::create_symlink(BuildPath(file), folder.Path(file));
    std::filesystem::create_symlink(BuildPath("bin/hostile-amd64.nexe"),
                                    folder.Path(Str::Format("%s-amd64.nexe", module)));
}

EngineOptions HostileLibrary::Options(std::string_view module, std::string_view act,
                                      std::map<std::string, std::string> settings) const {
    // Emplace keeps an entry that the caller passed, so a test's own value wins.
    settings.emplace(Str::Format("vm.%s.type", module), "1");
    settings.emplace("hostile.act", act);
    return {.settings = settings, .arguments = {"-libpath", folder.Path()}};
}

} // namespace Testing

#pragma once

#include <map>
#include <string>
#include <string_view>

#include "system/harness/engine.h"

namespace Testing {

/// A library path where the sandboxed `module` is the hostile one (tests/system/hostile), and all else is the build's.
struct HostileLibrary {
    explicit HostileLibrary(std::string_view module);

    /// What starts an engine that runs the hostile module as `module` with the act given.
    EngineOptions Options(std::string_view module, std::string_view act,
                          std::map<std::string, std::string> settings = {}) const;

    TempDir folder;
};

} // namespace Testing

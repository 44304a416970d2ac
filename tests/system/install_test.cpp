#include <gmock/gmock.h>

#include "common/format.h"
#include "support/temp_dir.h"
#include "system/harness/engine.h"

using namespace Testing;

// What the build installs is all that a run needs: the engine, started through its link in bin/, finds its loader and
// paks beside itself and plays in each kind of module.
TEST(Install, AnEmptyPrefixHoldsAnEngineThatPlays) {
    const TempDir prefix;
    Shell(Str::Format("cmake --install '%s' --prefix '%s' 2>&1", BuildPath(), prefix.Path()));
    const std::string folder = Shell(Str::Format("realpath '%s'", prefix.Path("lib/torvex")));

    for (const char* type : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(type);
        Engine engine({.settings = {{"vm.sgame.type", type}, {"vm.cgame.type", type}},
                       .arguments = {"+devmap", "yard"},
                       .executable = prefix.Path("bin/torvex")});
        engine.WaitFor("Lib path: " + folder.substr(0, folder.size() - 1));
        engine.WaitFor("Pak search path: " + folder.substr(0, folder.size() - 1) + "/pkg");
        engine.WaitFor("Entered yard");
    }
}

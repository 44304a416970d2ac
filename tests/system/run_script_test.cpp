// Built only into the tests of the build that scripts/run plays.
#ifdef PLAYED_BY_RUN_SCRIPT

#include <gmock/gmock.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/temp_dir.h"

using namespace Testing;
using testing::HasSubstr;

namespace {

/// Runs scripts/run as a new user would, on a machine without a display, whose first start takes long.
ChildProcess RunScript(std::vector<std::string> arguments) {
    // No socket outside this machine, and no look-up of the master servers.
    arguments.insert(arguments.begin(), {SourcePath("scripts/run"), "+set", "net_ip", "127.0.0.1", "+set", "net_ip6",
                                         "::1", "+set", "sv_master1", "", "+set", "sv_master2", ""});
    return ChildProcess({.command = arguments,
                         .environment = {{"DISPLAY", std::nullopt},
                                         {"WAYLAND_DISPLAY", std::nullopt},
                                         {"MESA_SHADER_CACHE_DISABLE", "true"},
                                         {"LP_NUM_THREADS", "1"}}});
}

/// The home path that the script made, which is the user's to remove.
void RemoveHome(const std::string& output) {
    constexpr std::string_view SAID = "with the home path ";
    if (const size_t at = output.find(SAID); at != output.npos)
        std::filesystem::remove_all(output.substr(at + SAID.size(), output.find('\n', at) - at - SAID.size()));
}

} // namespace

// Its picture is of the map, whatever the start takes, and it says so when there can be none.
TEST(RunScript, TakesItsScreenshotOnceThePlayerHasEnteredTheMap) {
    ChildProcess played = RunScript({"+set", "r_lazyShaders", "0"});
    ASSERT_EQ(played.Wait(5 * ChildProcess::TIMEOUT_SECONDS), 0) << played.Output();
    const std::string output = played.Output();
    const size_t entered = output.find("Entered yard\n");
    ASSERT_NE(entered, output.npos) << output;
    EXPECT_NE(output.find("Wrote screenshots/graventhorpe-run.png", entered), output.npos) << output;
    const size_t named = output.find("== Screenshot: ");
    ASSERT_NE(named, output.npos) << output;
    const std::string path = output.substr(named + 15, output.find('\n', named) - named - 15);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    RemoveHome(output);

    ChildProcess quit = RunScript({"+quit"});
    EXPECT_EQ(quit.Wait(5 * ChildProcess::TIMEOUT_SECONDS), 1);
    EXPECT_THAT(quit.Output(), HasSubstr("== The engine never logged \"Entered \""));
    RemoveHome(quit.Output());
}

#endif

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;

TEST(PakFolder, HoldsNoFileThatALinkBringsFromOutside) {
    const TempDir home, outside;
    const std::string folder = "pkg/mine_1.tvxdir/";
    const auto link = [&](const std::string& target, const std::string& name) {
        std::filesystem::create_symlink(target, home.Path(folder + name));
    };
    home.Write(folder + "own.cfg", "echo own script ran\n");
    link("own.cfg", "alias.cfg");
    link(outside.Write("host.cfg", "echo host script ran\n"), "host.cfg");
    outside.Write("scripts/deep.cfg", "echo deep script ran\n");
    link(outside.Path("scripts"), "scripts");
    // A link to a link that leaves, one that climbs out, and two that lead to each other.
    link("host.cfg", "chain.cfg");
    home.Write("up.cfg", "echo up script ran\n");
    link("../../up.cfg", "up.cfg");
    link("loop2.cfg", "loop1.cfg");
    link("loop1.cfg", "loop2.cfg");
    // Neither of which may make the folder unreadable: links back to it, and what is neither a file nor a folder.
    link(".", "here");
    link(".", "again");
    ASSERT_EQ(mkfifo(home.Path(folder + "pipe").c_str(), 0600), 0);

    // Made a link, and a pipe that no one writes to, once the folder is loaded: their names were files of the pak then.
    home.Write(folder + "late.cfg", "echo late script ran\n");
    home.Write(folder + "swap.cfg", "echo swap script ran\n");

    Engine engine({.settings = {{"fs_extrapaks", "mine"}}, .home = &home});
    engine.WaitUntilReady();
    std::filesystem::remove(home.Path(folder + "late.cfg"));
    link(outside.Write("late.cfg", "echo late script ran\n"), "late.cfg");
    std::filesystem::remove(home.Path(folder + "swap.cfg"));
    ASSERT_EQ(mkfifo(home.Path(folder + "swap.cfg").c_str(), 0600), 0);

    const std::pair<const char*, const char*> cases[] = {
        {"own.cfg", "own script ran"},
        {"alias.cfg", "own script ran"},
        {"host.cfg", "couldn't exec 'host.cfg'"},
        {"scripts/deep.cfg", "couldn't exec 'scripts/deep.cfg'"},
        {"chain.cfg", "couldn't exec 'chain.cfg'"},
        {"up.cfg", "couldn't exec 'up.cfg'"},
        {"loop1.cfg", "couldn't exec 'loop1.cfg'"},
        {"late.cfg", "couldn't exec 'late.cfg'"},
        {"swap.cfg", "couldn't exec 'swap.cfg'"},
        {"here/own.cfg", "couldn't exec 'here/own.cfg'"},
    };
    for (const auto& [name, result] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THAT(engine.Run("preset " + std::string(name)), HasSubstr(result));
    }
    for (const char* name : {"host.cfg", "chain.cfg", "up.cfg"}) {
        const std::string warning = "Ignoring '" + std::string(name) + "' in pakdir '";
        const std::string log = engine.Log();
        EXPECT_THAT(log, HasSubstr(warning));
        EXPECT_EQ(log.find(warning), log.rfind(warning)) << "said more than once";
    }
    const std::string warning =
        "Not reading 'swap.cfg' from pakdir '" + home.Path(folder) + "': it is not a regular file";
    EXPECT_NE(engine.Log().find(warning), std::string::npos);
}

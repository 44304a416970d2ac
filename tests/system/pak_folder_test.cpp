#include <gmock/gmock.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;

TEST(PakFolder, HoldsNoFileThatALinkBringsFromOutside) {
    const TempDir home, outside;
    const std::string folder = "pkg/mine_1.tvxdir/";
    home.Write(folder + "own.cfg", "echo own script ran\n");
    std::filesystem::create_symlink("own.cfg", home.Path(folder + "alias.cfg"));
    std::filesystem::create_symlink(outside.Write("host.cfg", "echo host script ran\n"),
                                    home.Path(folder + "host.cfg"));
    outside.Write("scripts/deep.cfg", "echo deep script ran\n");
    std::filesystem::create_symlink(outside.Path("scripts"), home.Path(folder + "scripts"));

    Engine engine({.settings = {{"fs_extrapaks", "mine"}}, .home = &home});
    EXPECT_THAT(engine.Run("preset own.cfg"), HasSubstr("own script ran"));
    EXPECT_THAT(engine.Run("preset alias.cfg"), HasSubstr("own script ran"));
    EXPECT_THAT(engine.Run("preset host.cfg"), HasSubstr("couldn't exec 'host.cfg'"));
    EXPECT_THAT(engine.Run("preset scripts/deep.cfg"), HasSubstr("couldn't exec 'scripts/deep.cfg'"));
    for (const char* name : {"host.cfg", "scripts/deep.cfg"}) {
        const std::string warning = "Ignoring '" + std::string(name) + "' in pakdir '";
        const std::string log = engine.Log();
        EXPECT_THAT(log, HasSubstr(warning));
        EXPECT_EQ(log.find(warning), log.rfind(warning)) << "said more than once";
    }
}

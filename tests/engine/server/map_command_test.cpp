/*
 * Checks that the first argument of map completes from the maps in paks, and later ones from the
 * layout files of the map named first.
 */
#include <gmock/gmock.h>

#include "engine/core/command.h"
#include "support/filesystem/test_file_system.h"

using testing::ElementsAre;
using testing::Pair;

TEST(MapCommand, CompletesMapsFromPaksAndLayoutsFromTheHomePath) {
    Testing::TestFileSystem files;
    files.AddPak("map-court_1.0.tvx", {{"maps/court.bsp", "x"}});
    // The last two start with "n" as well, but one has the wrong extension and the other belongs
    // to another map.
    for (const char* name : {"court/night.dat", "court/noon.dat", "court/notes.txt", "other/nave.dat"})
        files.Home().Write(std::string("game/layouts/") + name, "");

    EXPECT_THAT(Cmd::CompleteArgument(Cmd::Args("map co"), 1), ElementsAre(Pair("court", "")));
    EXPECT_THAT(Cmd::CompleteArgument(Cmd::Args("map court n"), 2), ElementsAre(Pair("night", ""), Pair("noon", "")));
    EXPECT_THAT(Cmd::CompleteArgument(Cmd::Args("devmap court night n"), 3),
                ElementsAre(Pair("night", ""), Pair("noon", "")));
}

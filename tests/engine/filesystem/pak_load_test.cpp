/*
 * Loads paks and checks which files can then be read, from which pak, and what a failed load
 * leaves behind. The fixture writes paks into the home path's pkg folder, Load finds one by name
 * and loads it with its dependencies, and the PakPath functions answer from loadedPaks and the
 * file names gathered from them. That state is shared by successive loads until ClearPaks, so the
 * order of loads decides the results. The AnyPak tests run on both kinds of pak, and the PakLoad
 * tests cover what concerns archives, checksums, listings and console commands.
 */
#include <fcntl.h>

#include "engine/filesystem/fixture.h"
#include "engine/filesystem/pak_path.h"
#include "standin/content/pak.h"

namespace {

using namespace FS;
using namespace FS::PakPath;

/// Runs each test on archives and on folders.
class AnyPak : public FileSystemTest, public testing::WithParamInterface<std::string_view> {
protected:
    // The parameter is the file name's ending, so the stem must carry the name and version: "a_1"
    // becomes an archive or a folder of pak "a", version 1.
    std::string Add(const std::string& stem, const std::vector<Testing::PakFile>& content) {
        return files.AddPak(stem + std::string(GetParam()), content);
    }
};

INSTANTIATE_TEST_SUITE_P(Paks, AnyPak, testing::Values(PAK_ZIP_EXT, PAK_DIR_EXT),
                         [](const auto& info) { return info.param == PAK_ZIP_EXT ? "Archive" : "Folder"; });

TEST_P(AnyPak, TheFirstToProvideANameKeepsIt) {
    Add("a_1", {{"Scripts/A.shader", "first"}, {"DEPS", "b"}});
    // The name differs from the first pak's in case only, and lookups ignore case, so the two
    // collide and the earlier pak wins.
    Add("b_1", {{"scripts/a.shader", "second"}, {"scripts/b.shader", ""}});
    ASSERT_FALSE(Load("a"));
    EXPECT_EQ(ReadFile("SCRIPTS/A.SHADER"), "first");
    EXPECT_EQ(ReadFile("scripts/b.shader"), "");
    EXPECT_LT(LocateFile("scripts/a.shader"), LocateFile("scripts/b.shader"));
    // A listing shows the spelling of the pak that won. DEPS was used by the loader and is not
    // offered as a file.
    EXPECT_THAT(ListFilesRecursive(""), ElementsAre("Scripts/A.shader", "scripts/b.shader"));
    EXPECT_EQ(ErrorText([] { ReadFile("DEPS"); }), "No such file [DEPS]");
}

TEST_P(AnyPak, DiamondsAndCyclesLoadDepthFirstAndOnce) {
    std::string top = Add("top_1", {{"DEPS", "left\n\n bottom 1 extra\n\tright 0.2 \r\n"}});
    Add("left_1", {{"DEPS", "bottom"}});
    Add("right_0.2", {{"DEPS", "bottom\ntop"}});
    // The higher version must stay unused, since "top" asks for exactly 0.2.
    Add("right_0.3", {{"newer", ""}});
    Add("bottom_1", {{"DEPS", "left"}});
    ASSERT_FALSE(Load("top"));
    // "left" brings "bottom" before "right" gets its turn. The references back to "left", "bottom"
    // and "top" meet paks that are already loaded, which ends the cycles.
    EXPECT_THAT(LoadedNames(), ElementsAre("top", "left", "bottom", "right"));
    EXPECT_FALSE(FileExists("newer"));
    EXPECT_TRUE(log.Contains("Invalid dependency specification on line 3 in " + top));
}

TEST_P(AnyPak, AFailedLoadIsNeverTakenForASuccess) {
    std::string path = Add("a_1", {{"DEPS", "b 2\nc"}});
    Add("b_1", {{"x", ""}});
    Add("c_1", {{"x", ""}});
    EXPECT_EQ(Load("a"), FsError::missing_dependency);
    // The second attempt must fail again. If the pak had been left marked as loaded, this call
    // would find nothing to do and report success.
    EXPECT_EQ(ErrorText([] { InternalLoadPak(*FindPak("a"), {}, "", true); }), "Missing dependency");
    EXPECT_EQ(log.Count("Could not find pak 'b' with version '2' required by '" + path), 2);
    // Both b_1 and c_1 hold "x", so its absence shows that neither stood in for the missing
    // version.
    EXPECT_FALSE(FileExists("x"));

    Add("b_2", {{"x", ""}});
    EXPECT_FALSE(Load("a"));
    EXPECT_TRUE(FileExists("x"));
}

TEST_P(AnyPak, DeletedHidesExactNamesFromLaterPaks) {
    Add("early_1", {{"stays", ""}});
    Add("mod_1", {{"DELETED", "base old\nbase\n base \t sub/old\nbase cr\r\nbase CASE\nearly stays\nother kept"}});
    Add("base_7", {{"old", ""}, {"sub/old", ""}, {"cr", ""}, {"case", ""}, {"kept", ""}});
    for (const char* name : {"early", "mod", "base"})
        InternalLoadPak(*FindPak(name), {}, "", false);
    EXPECT_THAT(ListFilesRecursive(""), ElementsAre("case", "cr", "kept", "stays"));
    EXPECT_TRUE(log.Contains("Invalid deleted file list specification on line 2"));

    // Clearing also forgets what was hidden, so "old" is back when the base is loaded without the
    // mod.
    ClearPaks();
    ASSERT_FALSE(Load("base"));
    EXPECT_TRUE(FileExists("old"));
}

TEST_P(AnyPak, APrefixLimitsALoadAndItsDependencies) {
    Add("a_1", {{"maps/a.bsp", ""}, {"other", ""}, {"DEPS", "b"}});
    Add("b_1", {{"maps/b.bsp", ""}, {"more", ""}});
    ASSERT_FALSE(Load("a", "maps/"));
    // Already covered by the load with "maps/", so nothing is loaded again. The full load below
    // does repeat both paks, and "other" is then covered in turn, which leaves a, b, a, b.
    ASSERT_FALSE(Load("a", "maps/a"));
    EXPECT_THAT(ListFilesRecursive(""), ElementsAre("maps/a.bsp", "maps/b.bsp"));
    ASSERT_FALSE(Load("a"));
    ASSERT_FALSE(Load("a", "other"));
    EXPECT_THAT(ListFiles(""), ElementsAre("more", "other"));
    EXPECT_THAT(LoadedNames(), ElementsAre("a", "b", "a", "b"));
}

TEST_P(AnyPak, WithoutAVersionTheListsAreOrdinaryFiles) {
    // Nothing follows the underscore, so the version is empty and the pak counts as a legacy one.
    // Its DEPS names a pak that does not exist, yet the load succeeds, and the expected checksum
    // of 1234 is not held against it.
    Add("old_", {{"DEPS", "missing"}, {"DELETED", "x"}});
    ASSERT_FALSE(Load("old", "", 1234));
    EXPECT_EQ(ReadFile("DEPS"), "missing");
    EXPECT_EQ(loadedPaks[0].realChecksum, GetParam() == PAK_ZIP_EXT ? std::optional(0u) : std::nullopt);
    EXPECT_TRUE(log.Contains("Loading legacy pak"));
}

using PakLoad = FileSystemTest;

// Peers must agree on these values, which were computed apart from the engine.
constexpr uint32_t CHECKSUM = 0xb7729463;
constexpr uint32_t CHECKSUM_WITH_LINK = 0x5aca1743;

TEST_F(PakLoad, TheChecksumCoversTheStoredCrcsOfValidMembers) {
    Content::Pak pak;
    // The last two names are invalid and give the two warnings counted below. The folder entry
    // gives none and is not listed.
    for (const char* name : {"a", "b", "folder/", "x/../y", ".hidden"})
        pak.Add(name, name);
    pak.Add("DEPS", "");
    // The checksum in this file name is wrong on purpose. It brings a warning, while a wrong one
    // passed to Load is an error.
    pak.Save(home.Path("pkg/plain_1_00000001.tvx"));
    // Added to the same pak object, so the second archive holds the earlier members and the link,
    // and its checksum differs.
    pak.AddLink("b", "b");
    pak.Save(home.Path("pkg/link_1.tvx"));
    RefreshPaks();

    EXPECT_FALSE(Load("plain", "", CHECKSUM));
    EXPECT_EQ(log.Count("Invalid filename"), 2);
    EXPECT_TRUE(log.Contains("Pak checksum doesn't match filename"));
    EXPECT_THAT(ListFilesRecursive(""), ElementsAre("a", "b"));
    EXPECT_FALSE(Load("link", "", CHECKSUM_WITH_LINK));
}

TEST_F(PakLoad, AWrongChecksumFailsEveryTime) {
    std::string path = files.AddPak("a_1.tvx", {{"x", "x"}});
    files.AddPak("folder_1.tvxdir/", {{"x", "x"}});
    EXPECT_EQ(Load("a", "", 1), FsError::wrong_pak_checksum);
    // Repeated because the first failure must not leave the pak counted as loaded.
    EXPECT_EQ(Load("a", "", 1), FsError::wrong_pak_checksum);
    EXPECT_FALSE(Load("a"));
    // The pak is loaded by now, but a wrong expected checksum still fails.
    EXPECT_EQ(ErrorText([] { InternalLoadPak(*FindPak("a"), 1, "", true); }), "Pak checksum incorrect [" + path + "]");
    EXPECT_FALSE(Load("a", "", loadedPaks.back().realChecksum));
    // A folder has no checksum, so it cannot meet an expected one, not even 0.
    EXPECT_EQ(Load("folder", "", 0), FsError::wrong_pak_checksum);
}

TEST_F(PakLoad, AnArchiveOutlivesItsFileUntilThePaksAreCleared) {
    files.AddPak("a_1.tvx", {{"x", "old"}});
    ASSERT_FALSE(Load("a"));
    // Replaces the file on disk while the loaded pak reads on through the descriptor it holds.
    files.AddPak("a_1.tvx", {{"x", "new"}});
    EXPECT_EQ(ReadFile("x"), "old");
    int fd = loadedPaks[0].fd;
    // The flag keeps child processes from inheriting the descriptor.
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);

    // Written without a refresh, so the last check shows that ClearPaks searches the pak folders
    // again.
    home.Write("pkg/downloaded_1.tvx", "");
    ClearPaks();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_FALSE(FileExists("x"));
    EXPECT_TRUE(FindPak("downloaded"));
}

TEST_F(PakLoad, ListsAndCompletesNames) {
    files.Mount({{"maps/b.bsp", ""}, {"maps/B.txt", ""}, {"maps/sub/c.bsp", ""}, {"mapsx/d.txt", ""}});
    EXPECT_THAT(ListFiles("maps"), ElementsAre("B.txt", "b.bsp"));
    EXPECT_THAT(ListFilesRecursive("maps/"), ElementsAre("B.txt", "b.bsp", "sub/c.bsp"));
    // Folder names in listings are matched by case, unlike the names given to ReadFile.
    EXPECT_THAT(ListFiles("Maps"), IsEmpty());

    using testing::Key;
    // The two .bsp files below "maps/" each yield the folder, and the repeats are not merged.
    EXPECT_THAT(CompleteFilename("ma", ".bsp"), ElementsAre(Key("maps/"), Key("maps/")));
    EXPECT_THAT(CompleteFilename("maps/", ".bsp"), ElementsAre(Key("maps/b.bsp"), Key("maps/sub/")));
    EXPECT_THAT(CompleteFilename("maps/B"), ElementsAre(Key("maps/B.txt")));
}

TEST_F(PakLoad, CommandsShowWhereFilesAre) {
    using Testing::RunCommands;
    std::string pak = files.AddPak("a_1.tvx", {{"s/a.shader", ""}, {"s/b.txt", ""}});
    ASSERT_FALSE(Load("a"));
    // Lies in the home path only, so "dir" shows it in its second part but "which", which looks in
    // paks, does not find it.
    home.Write("s/c.shader", "");

    EXPECT_EQ(RunCommands("dir s *.SHADER"), "In Paks:\n--------\na.shader\n\n\nIn Homepath\n-----------\nc.shader");
    EXPECT_EQ(RunCommands("dir .."),
              "In Paks:\n--------\n\n\nIn Homepath\n-----------\n^1ERROR^*: Path does not exist");
    EXPECT_EQ(RunCommands("which S/B.txt"), "File \"S/B.txt\" found in \"" + pak + "\"");
    EXPECT_EQ(RunCommands("which s/c.shader"), "File not found: \"s/c.shader\"");
    EXPECT_EQ(RunCommands("listPaths"), "Home path: " + home.Path() + "\nLoaded pak: " + pak);
    EXPECT_THAT(RunCommands("dir a b c"), testing::HasSubstr("<path> [filter]"));
    EXPECT_THAT(Testing::CompleteLine("which s/b"), ElementsAre("s/b.txt"));
}

} // namespace

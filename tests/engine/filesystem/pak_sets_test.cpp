/*
 * Checks how whole sets of paks are put together: the base pak with extra paks over it, and the
 * list that a server publishes and a client loads. FS_LoadedPaks writes the loaded set as a line
 * of file names with checksums, and FS_LoadServerPaks reads such a line and loads those paks,
 * noting in fs_missingPaks the ones to be downloaded. Paks stay loaded between calls, so a test
 * that plays both server and client clears them in between. Settings are changed through console
 * commands, and failures show as log lines, dropped connections or the end of the process.
 */
#include "engine/filesystem/pak_sets.h"

#include <filesystem>

#include "engine/filesystem/fixture.h"
#include "engine/filesystem/pak_path.h"
#include "support/drop.h"

namespace {

using Testing::DropMessage;
using Testing::RunCommands;

class PakSets : public FileSystemTest {
protected:
    // The settings belong to the process and not to the fixture, so they are put back here for the
    // tests that follow.
    ~PakSets() override {
        RunCommands("reset fs_basepak; reset fs_extrapaks; reset fs_legacypaks; reset client.allowRemotePakDir");
    }

    // Builds file names from the missing paks so that they can be compared with the server's list
    // as text, in order.
    static Names Missing() {
        Names names;
        for (const missingPak_t& pak : fs_missingPaks)
            names.push_back(FS::MakePakName(pak.name, pak.version, pak.checksum));
        return names;
    }
};

TEST_F(PakSets, TheBuiltMapBringsTheBasePak) {
    files.MountBuilt("map-yard");
    EXPECT_THAT(LoadedNames(), ElementsAre("map-yard", "graventhorpe"));
    EXPECT_NE(FS::PakPath::ReadFile("default.cfg"), "");
    EXPECT_EQ(log.Count("Warn"), 0) << log.Text();
}

TEST_F(PakSets, ExtraPaksOverrideTheBasePakWhichFallsBack) {
    files.AddPak("graventhorpe_1.tvx", {{"x", "base"}});
    files.AddPak("mod_1.tvx", {{"x", "mod"}});
    // The file exists but its dependency does not, so the configured base fails to load and the
    // default takes its place.
    files.AddPak("broken_1.tvx", {{"DEPS", "missing"}});
    RunCommands("set fs_extrapaks mod; set fs_basepak broken");
    FS_LoadBasePak();
    // Extra paks are loaded before the base, and the first pak to provide a name keeps it.
    EXPECT_EQ(FS::PakPath::ReadFile("x"), "mod");
    EXPECT_TRUE(log.Contains("Failed to load pak 'broken': Missing dependency"));
    EXPECT_TRUE(log.Contains("Could not load base pak 'broken', falling back to default: 'graventhorpe'"));
    EXPECT_THAT(FS_LoadedPaks(), testing::MatchesRegex("mod_1_[0-9a-f]{8}.tvx graventhorpe_1_[0-9a-f]{8}.tvx"));
}

TEST_F(PakSets, AVersionThatFailsToLoadLeavesNoFileAndTheNextStandsIn) {
    files.AddPak("base_1.tvx", {{"x", "1"}});
    const std::string needsAbsent = files.AddPak("base_2.tvx", {{"x", "2"}, {"only2", ""}, {"DEPS", "absent"}});
    // Written as raw bytes, because the pak helper would make a valid archive, and so a refresh
    // must follow.
    home.Write("pkg/base_3.tvx", "not a zip");
    FS::RefreshPaks();
    // Tries versions from the highest down: 3 is no archive, 2 lacks a dependency, and 1 loads.
    ASSERT_TRUE(FS_LoadPak("base"));
    EXPECT_EQ(FS::PakPath::ReadFile("x"), "1");
    // This name is in version 2 alone, so finding it would mean that the failed attempt had left
    // files behind.
    EXPECT_FALSE(FS::PakPath::FileExists("only2"));
    EXPECT_THAT(FS_LoadedPaks(), testing::MatchesRegex("base_1_[0-9a-f]{8}.tvx"));
    EXPECT_TRUE(log.Contains("Skipping pak '" + home.Path("pkg/base_3.tvx") + "', which failed to load: "));
    EXPECT_TRUE(log.Contains("Skipping pak '" + needsAbsent + "', which failed to load: Missing dependency"));
}

TEST_F(PakSets, ADownloadedPakStandsOnlyForAServersReferenceToIt) {
    files.AddPak("base_1.tvx", {{"x", "installed"}});
    files.AddPak("downloads/base_2.tvx", {{"x", "downloaded"}});
    // Asking with a checksum is what reaches the downloads folder. The file name states none, so 0
    // is accepted here, and the published reference then carries the real value.
    FS::PakPath::InternalLoadPak(*FS::FindPak("base", "2", 0), std::nullopt, "", false);
    const std::string reference = FS_LoadedPaks();
    FS::PakPath::ClearPaks();

    // Searches without a checksum must not see the download, even though its version is higher.
    // Naming its folder does not help either.
    EXPECT_THAT(FS::FindPaks("base"), testing::SizeIs(1));
    EXPECT_EQ(FS::FindPak("base", "2"), nullptr);
    EXPECT_EQ(FS::FindPak("downloads/base"), nullptr);
    ASSERT_TRUE(FS_LoadPak("base"));
    EXPECT_EQ(FS::PakPath::ReadFile("x"), "installed");

    FS::PakPath::ClearPaks();
    EXPECT_TRUE(FS_LoadServerPaks(reference, false));
    EXPECT_EQ(FS::PakPath::ReadFile("x"), "downloaded");
}

TEST_F(PakSets, DownloadsStayApartWhenTheirFolderIsReachedThroughALink) {
    files.AddPak("base_1.tvx", {{"x", "installed"}});
    files.AddPak("downloads/base_2.tvx", {{"x", "downloaded"}});
    std::filesystem::create_directory_symlink(home.Path("pkg"), home.Path("linked"));
    // The same folder is now reached under another path, so a comparison of path text alone would
    // take the downloads for installed paks.
    FS::pakPaths = {home.Path("linked")};
    FS::RefreshPaks();
    EXPECT_THAT(FS::FindPaks("base"), testing::SizeIs(1));
    EXPECT_EQ(FS::FindPak("base", "2"), nullptr);
    EXPECT_EQ(FS::FindPak("downloads/base"), nullptr);
}

TEST_F(PakSets, AMissingBaseOrExtraPakIsFatal) {
    // The call runs in a child process, so the exit does not end the test and nothing it loads is
    // kept here.
    EXPECT_EXIT(FS_LoadBasePak(), testing::ExitedWithCode(1), "Could not load default base pak 'graventhorpe'");
    files.AddPak("graventhorpe_1.tvx", {{"x", ""}});
    RunCommands("set fs_extrapaks missing");
    EXPECT_EXIT(FS_LoadBasePak(), testing::ExitedWithCode(1), "Could not load extra pak 'missing'");
    // With true the extra paks are loaded after the server's list, so a missing one is fatal. With
    // false they are left out.
    EXPECT_EXIT(FS_LoadServerPaks("", true), testing::ExitedWithCode(1), "Could not load extra pak 'missing'");
    EXPECT_TRUE(FS_LoadServerPaks("", false));
}

TEST_F(PakSets, AnExtraPakThatIsThereButDoesNotLoadStopsNothing) {
    files.AddPak("graventhorpe_1.tvx", {{"x", "base"}});
    home.Write("pkg/broken_1.tvx", "not a zip");
    FS::RefreshPaks();
    RunCommands("set fs_extrapaks broken");
    // A file that is there but broken is reported and skipped, while a missing one ends the
    // process.
    FS_LoadBasePak();
    EXPECT_EQ(FS::PakPath::ReadFile("x"), "base");
    EXPECT_TRUE(log.Contains("Failed to load pak 'broken': "));
    EXPECT_TRUE(FS_LoadServerPaks("", true));
}

TEST_F(PakSets, AClientLoadsExactlyWhatAServerPublishes) {
    RunCommands("set fs_legacypaks on");
    files.AddPak("map_1.tvx", {{"x", "map"}, {"DEPS", "base"}});
    files.AddPak("base_1.tvx", {{"x", "base"}});
    files.AddPak("old.pk3", {{"y", ""}});
    files.AddPak("partly_1.tvx", {{"maps/z", ""}});
    // A pak loaded in part is not published, since a client could not tell which part, so "partly"
    // is absent from the list below.
    ASSERT_TRUE(FS_LoadPak("map") && FS_LoadPak("old") && !Load("partly", "maps/"));
    std::string list = FS_LoadedPaks();

    // A newer base appears before the client loads. The dependency of "map" names no version and
    // would pick it, but the published list holds the client to version 1.
    files.AddPak("base_2.tvx", {{"newer", ""}});
    FS::PakPath::ClearPaks();
    EXPECT_TRUE(FS_LoadServerPaks(list, false));
    EXPECT_THAT(LoadedNames(), ElementsAre("map", "base", "old"));
    EXPECT_EQ(FS_LoadedPaks(), list);
}

TEST_F(PakSets, AbsentDifferentAndBrokenPaksAreToBeDownloaded) {
    files.AddPak("different_1.tvx", {{"x", "x"}});
    home.Write("pkg/broken_1_00000003.tvx", "half a download");
    FS::RefreshPaks();
    // The second round shows that the missing paks are gathered afresh and not added to those of
    // the first.
    for (int attempt = 0; attempt < 2; attempt++) {
        EXPECT_FALSE(
            FS_LoadServerPaks("absent_1_00000001.tvx different_1_00000002.tvx broken_1_00000003.tvx o.pk3", false));
        EXPECT_THAT(Missing(),
                    ElementsAre("absent_1_00000001.tvx", "different_1_00000002.tvx", "broken_1_00000003.tvx", "o.pk3"));
    }
}

TEST_F(PakSets, AServerThatRunsFromFoldersNeedsConsent) {
    files.AddPak("dev_1.tvxdir/", {{"x", ""}});
    files.AddPak("extra_1.tvx", {{"x", ""}});
    files.AddPak("empty_1.tvx", {});
    // Gives the message of the dropped connection, or an empty string if the load went through.
    auto drop = [](const char* list) { return DropMessage([&] { FS_LoadServerPaks(list, false); }); };
    EXPECT_EQ(drop("dev_1"), "Invalid pak reference from server: dev_1");
    // A reference without a checksum stands for a pak folder, which a remote client may not have
    // in the same state.
    EXPECT_THAT(drop("dev_1.tvx"), testing::HasSubstr("incompatible with remote clients."));

    RunCommands("set fs_extrapaks extra");
    // True accepts the folder without the setting and brings in the extra pak after the server's
    // own.
    EXPECT_TRUE(FS_LoadServerPaks("dev_1.tvx", true));
    EXPECT_THAT(FS_LoadedPaks(), testing::StartsWith("dev_1.tvx extra_1_"));

    // With consent the folder loads, but a pak that is absent or broken still drops the
    // connection, as there is no checksum to download it by.
    RunCommands("set client.allowRemotePakDir on");
    EXPECT_EQ(drop("dev_1.tvx"), "");
    EXPECT_EQ(drop("dev_2.tvx"), "Pak dev version 2 not found");
    EXPECT_EQ(drop("empty_1.tvx"), "Failed to load pak empty version 1: Bad zip file");
}

} // namespace

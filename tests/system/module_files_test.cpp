#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/format.h"
#include "system/harness/engine.h"
#include "system/harness/hostile_library.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

namespace {

/// The files below `folder` of the home path, and what they hold in all.
struct Written {
    size_t files = 0;
    uintmax_t bytes = 0;
    /// What they take on the disk, where a file with holes takes less than its size.
    uintmax_t onDisk = 0;
};

Written WrittenIn(const TempDir& home, std::string_view folder) {
    Written written;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path(folder), ignored)) {
        if (entry.is_regular_file()) {
            written.files++;
            written.bytes += entry.file_size();
            struct stat status = {};
            if (stat(entry.path().c_str(), &status) == 0)
                written.onDisk += uintmax_t(status.st_blocks) * 512;
        }
    }
    return written;
}

/// Whether `text` says `part` once, neither more nor less.
void ExpectOnce(std::string_view text, std::string_view part) {
    EXPECT_NE(text.find(part), text.npos) << text;
    EXPECT_EQ(text.find(part), text.rfind(part)) << text;
}

/// An engine in the yard whose cgame, the hostile module, does `act` at its first frame there.
EngineOptions InTheYard(const HostileLibrary& library, const TempDir& home, std::string_view act,
                        std::map<std::string, std::string> settings) {
    EngineOptions options = library.Options("cgame", Str::Format("cgame map %s", act), std::move(settings));
    options.home = &home;
    options.arguments.insert(options.arguments.end(), {"+devmap", "yard"});
    return options;
}

constexpr uintmax_t MIB = 1 << 20;

} // namespace

// A server's cgame writes only within a bound of files and bytes, whichever route it takes: its own files, or the crash
// dumps that the engine stores for it. It is told once, and its game goes on.
TEST(ModuleFiles, AreBoundedInFilesAndBytes) {
    HostileLibrary library("cgame");
    const struct {
        const char* act;
        std::map<std::string, std::string> settings;
        const char* said;
        const char* folder;
        Written written;
    } cases[] = {
        {"spill 10 1 spill", {{"fs_maxWrittenSize", "4"}}, "hostile spilled 10 files, 4 MiB", "game", {10, 4 * MIB}},
        // The folders "game" and "game/spill" count, as they are made too.
        {"spill 10 1 spill", {{"fs_maxWrittenFiles", "5"}}, "hostile spilled 3 files, 3 MiB", "game", {3, 3 * MIB}},
        {"dump 20", {{"fs_maxWrittenFiles", "5"}}, "hostile dumped", "crashdump", {5, 5 * MIB / 2}},
        {"dump 20", {{"fs_maxWrittenSize", "4"}}, "hostile dumped", "crashdump", {8, 4 * MIB}},
    };
    for (const auto& [act, settings, said, folder, written] : cases) {
        SCOPED_TRACE(Str::Format("%s with %s %s", act, settings.begin()->first, settings.begin()->second));
        const TempDir home;
        Engine engine(InTheYard(library, home, act, settings));
        const std::string_view done = std::string_view(said).substr(0, std::string_view(said).find(','));
        EXPECT_THAT(engine.WaitFor(done), HasSubstr(said));
        const Written found = WrittenIn(home, folder);
        EXPECT_EQ(found.files, written.files);
        EXPECT_EQ(found.bytes, written.bytes);
        ExpectOnce(engine.Log(), "CGame VM may make ");
        EXPECT_THAT(engine.Run("echo still here"), HasSubstr("still here"));
    }
}

// A file that it stretches by seeking far past its end, then moves into new folders, is bounded as one that it writes
// out: the hole counts as bytes written, and the move's file and folders as files made, never copied out in full.
TEST(ModuleFiles, AreBoundedWhenStretchedAndMoved) {
    HostileLibrary library("cgame");
    const struct {
        const char* act;
        std::map<std::string, std::string> settings;
        const char* said;
        bool moved;
    } cases[] = {
        {"stretch 256 far/away", {{"fs_maxWrittenSize", "4"}}, "hostile stretched: wrote 0, moved", true},
        // "game" and its file make two; the move's "far", "away" and its file would make five.
        {"stretch 0 far/away", {{"fs_maxWrittenFiles", "3"}}, "hostile stretched: wrote 1, not moved", false},
    };
    for (const auto& [act, settings, said, moved] : cases) {
        SCOPED_TRACE(Str::Format("%s with %s %s", act, settings.begin()->first, settings.begin()->second));
        const TempDir home;
        Engine engine(InTheYard(library, home, act, settings));
        EXPECT_THAT(engine.WaitFor("hostile stretched"), HasSubstr(said));
        const Written found = WrittenIn(home, "game");
        EXPECT_LE(found.files, 1u);
        EXPECT_LE(found.bytes, 4 * MIB);
        EXPECT_LE(found.onDisk, 4 * MIB);
        EXPECT_EQ(std::filesystem::exists(home.Path("game/far/away/stretched")), moved);
        EXPECT_EQ(std::filesystem::exists(home.Path("game/far")), moved) << "a folder made past the bound";
        ExpectOnce(engine.Log(), "CGame VM may make ");
        EXPECT_THAT(engine.Run("echo still here"), HasSubstr("still here"));
    }
}

// Each start has a budget of its own, and is told once of its refusal: the next start of the server's game writes as
// much as the first did.
TEST(ModuleFiles, AreBoundedForEachStartApart) {
    HostileLibrary library("sgame");
    Engine engine(library.Options("sgame", "sgame spill 6 1 spill", {{"fs_maxWrittenSize", "4"}}));
    for (int start = 0; start < 2; start++) {
        engine.Send("map yard");
        EXPECT_THAT(engine.WaitFor("hostile spilled"), HasSubstr("hostile spilled 6 files, 4 MiB"));
    }
    const std::string log = engine.Log();
    const size_t first = log.find("hostile spilled");
    ExpectOnce(std::string_view(log).substr(0, first), "SGame VM may make ");
    ExpectOnce(std::string_view(log).substr(first), "SGame VM may make ");
}

// A server's cgame that keeps open every file handle it can holds only its share: its game ends at the next, and the
// engine's own files open meanwhile and after.
TEST(ModuleFiles, HoldOnlyTheirShareOfTheHandles) {
    HostileLibrary library("cgame");
    const TempDir home;
    Engine engine(InTheYard(library, home, "keep default.cfg 63", {}));
    engine.WaitFor("hostile keeps 24");
    EXPECT_THAT(engine.Run("condump held.txt"), HasSubstr("Dumped console text to condump/held.txt."));
    EXPECT_TRUE(home.Exists("condump/held.txt"));
    const std::string log = engine.Log();
    EXPECT_THAT(log, Not(HasSubstr("hostile keeps 25")));
    ExpectOnce(log, "FS_AllocHandle: none free");
}

// What it writes stays in the game's folder of the home path: never in the folders of what the engine runs as the user,
// the configuration and the paks.
TEST(ModuleFiles, StayInTheGamesFolder) {
    HostileLibrary library("cgame");
    const TempDir home;
    Engine engine(InTheYard(library, home, "spill 1 1 ../config; spill 1 1 ../pkg; spill 1 1 /tmp", {}));
    for (int i = 0; i < 3; i++)
        engine.WaitFor("hostile spilled 0 files, 0 MiB");
    for (const char* folder : {"config", "pkg"})
        EXPECT_FALSE(std::filesystem::exists(home.Path(folder) + "/0.dat")) << folder;
}

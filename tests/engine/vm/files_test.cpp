/*
 * Runs a scripted module and has it make file system calls, then compares the answers with what is
 * on disk and in the log. The first tests cover reading, writing and the limits on both size and
 * file count; the next ones paths outside the game folder and the ownership and number of handles;
 * the rest listings, the home folder and paks. Expected handles are often exactly 1, which holds
 * because a test closes its file before it opens the next. A call that the engine refuses outright
 * shows up as a drop, whose message Refusal returns.
 */
#include <filesystem>
#include <functional>

#include "abi/filesystem_messages.h"
#include "engine/filesystem/handles.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/pak_search.h"
#include "engine/vm/fixture.h"

using namespace std::literals;
using testing::Optional;
using testing::UnorderedElementsAre;
using VM::FileMode;

namespace {

struct ModuleFiles : RunningVmFixture {
    // Gives the length and the handle. A failure is -1 and 0. Without wantHandle a read only asks
    // whether the file exists, as 1 or 0, but the writing modes open a handle all the same.
    std::tuple<int, int> Open(std::string_view path, FileMode mode, bool wantHandle = true) {
        return host.Call<VM::FSFOpenFileMsg>(path, wantHandle, mode);
    }

    // The name must belong to an available pak, as the index is the distance of the found entry
    // from the start of the list.
    uint32_t AvailableIndex(std::string_view name) { return FS::FindPak(name) - FS::availablePaks.data(); }

    const Testing::TempDir& home = host.files.Home();
};

} // namespace

TEST_F(ModuleFiles, WritesAndReadsBelowTheGameFolder) {
    // The four modes work on one file in turn, so the order matters: a write leaves "x" and the
    // append after it "xx", first plainly and then through the temporary file and with flushing.
    const std::pair<FileMode, std::string> writes[] = {{FileMode::WRITE, "x"},
                                                       {FileMode::APPEND, "xx"},
                                                       {FileMode::WRITE_VIA_TEMPORARY, "x"},
                                                       {FileMode::APPEND_FLUSHED, "xx"}};
    for (const auto& [mode, content] : writes) {
        ASSERT_EQ(Open("logs/a.txt", mode, false), std::tuple(0, 1));
        EXPECT_EQ(host.Call<VM::FSWriteMsg>(1, "x"), 1);
        // While the file is open, only the temporary mode has a .tmp beside it.
        EXPECT_EQ(home.Exists("game/logs/a.txt.tmp"), mode == FileMode::WRITE_VIA_TEMPORARY);
        // Before the close, only the flushed append has its byte on disk. The other modes show it
        // once the file is closed.
        EXPECT_EQ(home.Read("game/logs/a.txt") == content, mode == FileMode::APPEND_FLUSHED);
        host.Call<VM::FSFCloseFileMsg>(1);
        EXPECT_EQ(home.Read("game/logs/a.txt"), content);
    }

    home.Write("game/b.txt", "hello");
    EXPECT_EQ(Open("b.txt", FileMode::READ, false), std::tuple(1, 0));
    EXPECT_EQ(Open("c.txt", FileMode::READ, false), std::tuple(0, 0));
    EXPECT_EQ(Open("c.txt", FileMode::READ), std::tuple(-1, 0));
    ASSERT_EQ(Open("b.txt", FileMode::READ), std::tuple(5, 1));
    // Three back from the end of "hello" is position 2, so the read that asks for 100 bytes gets
    // the last three.
    EXPECT_EQ(host.Call<VM::FSSeekMsg>(1, -3, static_cast<int>(fsOrigin_t::END)), 0);
    EXPECT_EQ(host.Call<VM::FSTellMsg>(1), 2);
    EXPECT_EQ(host.Call<VM::FSReadMsg>(1, 100), std::tuple("llo"s, 3));
    EXPECT_EQ(host.Call<VM::FSFileLengthMsg>(1), 5);

    for (const int size : {1'000'000'000, 1'000'000'001}) {
        // Resizing an empty file gives it the length without writing a billion bytes.
        std::filesystem::resize_file(home.Write("game/huge", ""), size);
        const auto [length, handle] = Open("huge", FileMode::READ);
        // A file of exactly 1,000,000,000 bytes still opens; one byte more is refused with a
        // message.
        EXPECT_EQ(length, size == 1'000'000'000 ? size : -1);
        EXPECT_EQ(handle != 0, length != -1);
    }
    EXPECT_TRUE(
        log.Contains("FS_SV_FOpenFileRead: Failed to open 'game/huge' for reading: size 1000000001 is too large"));
}

// Past what its start may write, a write fails as one that the disk refused: what it wrote through a temporary file
// never replaces the file, and only its first refusal is told. The next start writes again.
TEST_F(ModuleFiles, WritesWithinWhatItsStartMay) {
    home.Write("game/kept.txt", "old");
    // The limit counts in MiB, so the first write of 1 << 20 bytes fills it exactly and the single
    // byte after it gets 0.
    Cvar::SetValue("fs_maxWrittenSize", "1");
    ASSERT_EQ(Open("kept.txt", FileMode::WRITE_VIA_TEMPORARY), std::tuple(0, 1));
    EXPECT_EQ(host.Call<VM::FSWriteMsg>(1, std::string(1 << 20, 'x')), 1 << 20);
    EXPECT_EQ(host.Call<VM::FSWriteMsg>(1, "x"), 0);
    host.Call<VM::FSFCloseFileMsg>(1);
    EXPECT_EQ(home.Read("game/kept.txt"), "old");
    EXPECT_FALSE(home.Exists("game/kept.txt.tmp"));

    Cvar::SetValue("fs_maxWrittenFiles", "2");
    // Two folders and a file are three new entries where two are allowed. The count is checked
    // before anything is made, so not even the first folder appears.
    EXPECT_EQ(Open("a/b/c.txt", FileMode::APPEND), std::tuple(-1, 0));
    EXPECT_FALSE(home.Exists("game/a"));
    // The size was refused first and the file count second, yet one message is logged for this
    // start.
    EXPECT_EQ(log.Count("VM may make "), 1);

    host.Start();
    // One folder and one file fit the limit of two again, as the restart began a new count.
    ASSERT_EQ(Open("a/c.txt", FileMode::APPEND), std::tuple(0, 1));
    EXPECT_EQ(host.Call<VM::FSWriteMsg>(1, "x"), 1);
    host.Call<VM::FSFCloseFileMsg>(1);
    EXPECT_EQ(home.Read("game/a/c.txt"), "x");
}

// A seek within what it wrote and a write over it cost only the bytes written; a write past the end costs the hole
// before it too. A move makes its file and folders, counted, and renames: it never copies.
TEST_F(ModuleFiles, CountsHolesAndMoves) {
    Cvar::SetValue("fs_maxWrittenSize", "1");
    ASSERT_EQ(Open("a.txt", FileMode::WRITE), std::tuple(0, 1));
    EXPECT_EQ(host.Call<VM::FSWriteMsg>(1, "abc"), 3);
    const int START = static_cast<int>(fsOrigin_t::START);
    // The seek itself costs nothing and leaves the file as it is. Writing there would bring the
    // total to 3 bytes, a hole of 1,048,573 and 1 more, one past the MiB, so it is refused.
    EXPECT_EQ(host.Call<VM::FSSeekMsg>(1, 1 << 20, START), 0);
    EXPECT_EQ(host.Call<VM::FSWriteMsg>(1, "x"), 0);
    EXPECT_EQ(host.Call<VM::FSSeekMsg>(1, 1, START), 0);
    // Writes over existing bytes, so the count grows by 2 but the file stays 3 bytes long.
    EXPECT_EQ(host.Call<VM::FSWriteMsg>(1, "BC"), 2);
    host.Call<VM::FSFCloseFileMsg>(1);
    EXPECT_EQ(std::filesystem::file_size(home.Path("game/a.txt")), 3u);

    Cvar::SetValue("fs_maxWrittenFiles", "4");
    // The destination comes first. The move makes the folder and the file, which with a.txt makes
    // three of the four allowed.
    EXPECT_TRUE(host.Call<VM::FSHomeMoveFileMsg>("in/b.txt", "a.txt"));
    EXPECT_FALSE(host.Call<VM::FSHomeMoveFileMsg>("c.txt", "missing.txt"));
    // Another folder and file would pass four, so the move is refused, the source stays in place
    // and no folder is left behind.
    EXPECT_FALSE(host.Call<VM::FSHomeMoveFileMsg>("out/c.txt", "in/b.txt"));
    EXPECT_EQ(home.Read("game/in/b.txt"), "aBC");
    EXPECT_FALSE(home.Exists("game/out"));
    EXPECT_EQ(log.Count("VM may make "), 1);
}

TEST_F(ModuleFiles, CannotLeaveTheGameFolder) {
    // This file exists so that the moves below cannot fail merely for want of a source.
    home.Write("game/inside", "");
    home.Write("config", "secret");
    // The sv suffix keeps the bytes after the zero in the last path. Read as a C string it would
    // be just "inside", a file that exists.
    for (std::string_view path : {"../config"sv, "/../config"sv, "inside\0/../../config"sv}) {
        // Covers all five valid modes; -1 and 5 are refused as bad modes in the next test.
        for (int mode = 0; mode <= 4; ++mode)
            EXPECT_EQ(Open(path, FileMode{mode}), std::tuple(-1, 0)) << path;
        EXPECT_FALSE(host.Call<VM::FSHomeFileExistsMsg>(path));
        EXPECT_FALSE(host.Call<VM::FSHomeTimestampMsg>(path));
        EXPECT_FALSE(host.Call<VM::FSHomeMoveFileMsg>(path, "inside"));
        EXPECT_FALSE(host.Call<VM::FSHomeMoveFileMsg>("inside", path));
        EXPECT_FALSE(host.Call<VM::FSHomeDeleteFileMsg>(path));
    }
    EXPECT_FALSE(host.Call<VM::FSHomeListFilesMsg>(".."));
    EXPECT_FALSE(host.Call<VM::FSHomeListFilesRecursiveMsg>(".."));
    // The list has no names, and the buffer still comes back at its full 8 bytes, all zero.
    EXPECT_EQ(host.Call<VM::FSGetFileListMsg>("..", "", 8), std::tuple(0, std::string(8, '\0')));
    EXPECT_EQ(host.Call<VM::FSOpenPakFileMsg>("config"), std::tuple(-1, 0));
    EXPECT_EQ(home.Read("config"), "secret");
}

TEST_F(ModuleFiles, UsesOnlyItsOwnHandlesWhichGoWithIt) {
    // Opened by the engine, so the module must be refused each use of it even though the number is
    // valid.
    const fileHandle_t engines = FS_FOpenFileWrite_internal("engine.log", false);
    const std::string foreign = "VM 2 tried to access file handle it doesn't own";
    EXPECT_EQ(Refusal<VM::FSReadMsg>(engines, 1), foreign);
    EXPECT_EQ(Refusal<VM::FSWriteMsg>(engines, "x"), foreign);
    EXPECT_EQ(Refusal<VM::FSSeekMsg>(engines, 0, 0), foreign);
    EXPECT_EQ(Refusal<VM::FSTellMsg>(engines), foreign);
    EXPECT_EQ(Refusal<VM::FSFileLengthMsg>(engines), foreign);
    // Handle 0 counts as closed, while 64 is outside the range of handles. The two get different
    // messages.
    EXPECT_EQ(Refusal<VM::FSFileLengthMsg>(0), "FS_CheckHandle: closed handle");
    EXPECT_EQ(Refusal<VM::FSTellMsg>(64), "FS_CheckHandle: invalid handle");
    EXPECT_EQ(Refusal<VM::FSFOpenFileMsg>("a", true, FileMode{-1}), "FS_Game_FOpenFileByMode: bad mode -1");
    // The mode is checked also when no handle is wanted.
    EXPECT_EQ(Refusal<VM::FSFOpenFileMsg>("a", false, FileMode{5}), "FS_Game_FOpenFileByMode: bad mode 5");

    const auto [result, own] = Open("own", FileMode::WRITE);
    // Buffer sizes come from the module, so a negative or huge one is refused by its value before
    // the read or the listing goes ahead.
    EXPECT_EQ(Refusal<VM::FSReadMsg>(own, -1), "VM asked for a buffer of -1 bytes");
    EXPECT_EQ(Refusal<VM::FSGetFileListMsg>("", "", INT32_MAX), "VM asked for a buffer of 2147483647 bytes");
    EXPECT_EQ(Refusal<VM::FSFCloseFileMsg>(engines), foreign);

    // A restart closes the handles of the module that went away, but the engine's own file stays
    // open and takes all 10 bytes.
    host.Start();
    EXPECT_EQ(Refusal<VM::FSTellMsg>(own), "FS_CheckHandle: closed handle");
    EXPECT_EQ(FS_Write("still open", engines), 10);
}

// A module holds at most its share of the handles, by whichever call it opens them: past it the call drops, as one
// that finds no handle free, and the engine's own files still open. What the module closes it may open again.
TEST_F(ModuleFiles, HoldOnlyTheirShareOfTheHandles) {
    host.files.Mount({{"packed", "p"}});
    home.Write("game/loose", "l");
    // The six ways to get a handle, each returning the second value of the answer. All must count
    // towards the same share.
    const std::function<int()> opens[] = {
        [&] { return std::get<1>(host.Call<VM::FSOpenPakFileMsg>("packed")); },
        [&] { return std::get<1>(Open("loose", FileMode::READ)); },
        [&] { return std::get<1>(Open("written", FileMode::WRITE)); },
        [&] { return std::get<1>(Open("replaced", FileMode::WRITE_VIA_TEMPORARY)); },
        [&] { return std::get<1>(Open("appended", FileMode::APPEND)); },
        [&] { return std::get<1>(Open("flushed", FileMode::APPEND_FLUSHED)); },
    };
    std::vector<int> held;
    // 24 handles are the whole share, taken in four rounds of the six ways.
    for (int i = 0; i < 24; i++)
        held.push_back(opens[i % std::size(opens)]());
    EXPECT_THAT(held, testing::Each(testing::Gt(0)));
    // Every way is tried at the limit, so one that skipped the count would show here.
    for (const auto& open : opens)
        EXPECT_EQ(DropMessage([&] { open(); }), "FS_AllocHandle: none free");
    const fileHandle_t engines = FS_FOpenFileWrite_internal("engine.log", false);
    EXPECT_GT(engines, 0);
    FS_FCloseFile(engines);

    // Closing a single handle makes room for exactly the one that is opened next.
    host.Call<VM::FSFCloseFileMsg>(held.back());
    EXPECT_GT(opens[0](), 0);
}

TEST_F(ModuleFiles, ListsThePaksAndThenTheHomePathIntoABuffer) {
    host.files.Mount(
        {{"maps/a.bsp", ""}, {"maps/bb.bsp", ""}, {"maps/c.BSP", ""}, {"maps/deep/d.bsp", ""}, {"$modlist/a", ""}});
    home.Write("game/maps/a.bsp", "");
    home.Write("game/maps/old/e.bsp", "");
    // The three names with their zeros take 6, 7 and 6 bytes, 19 in all, so the buffer just fits.
    // The a.bsp of the pak and that of the home path are both listed, while c.BSP does not match
    // the extension.
    EXPECT_EQ(host.Call<VM::FSGetFileListMsg>("maps", ".bsp", 19), std::tuple(3, "a.bsp\0bb.bsp\0a.bsp\0"s));
    // After the 6 bytes of a.bsp, bb.bsp needs 7 and only 6 are left. The list ends there,
    // although the a.bsp of the home path would have fitted.
    EXPECT_EQ(host.Call<VM::FSGetFileListMsg>("maps", ".bsp", 12), std::tuple(1, "a.bsp\0\0\0\0\0\0\0"s));
    // "/" asks for folders. Only the home path's old appears, not the pak's deep.
    EXPECT_EQ(host.Call<VM::FSGetFileListMsg>("maps", "/", 5), std::tuple(1, "old\0\0"s));
    // The mounted name would fit these two bytes, so the 0 means that it is not listed.
    EXPECT_EQ(host.Call<VM::FSGetFileListMsg>("$modlist", "", 2), std::tuple(0, "\0\0"s));
    // The four names fill all 30 bytes, which leaves no room for the home path's old/e.bsp.
    EXPECT_EQ(host.Call<VM::FSGetFileListRecursiveMsg>("maps", ".bsp", 30),
              std::tuple(4, "a.bsp\0bb.bsp\0deep/d.bsp\0a.bsp\0"s));
}

TEST_F(ModuleFiles, ManagesItsHomeFolder) {
    // The empty path is the game folder itself, which does not exist until something is written
    // into it. Existence can be asked of it, but a timestamp cannot.
    EXPECT_FALSE(host.Call<VM::FSHomeFileExistsMsg>(""));
    home.Write("game/b.txt", "b");
    EXPECT_TRUE(host.Call<VM::FSHomeFileExistsMsg>(""));
    EXPECT_FALSE(host.Call<VM::FSHomeTimestampMsg>(""));
    // Ten minutes of slack, so that only a wrong unit or epoch fails.
    EXPECT_NEAR(host.Call<VM::FSHomeTimestampMsg>("b.txt").value(), time(nullptr), 600);

    home.Write("game/sub/c.txt", "");
    EXPECT_TRUE(host.Call<VM::FSHomeMoveFileMsg>("a.txt", "b.txt"));
    EXPECT_THAT(host.Call<VM::FSHomeListFilesMsg>(""), Optional(UnorderedElementsAre("a.txt", "sub/")));
    EXPECT_TRUE(host.Call<VM::FSHomeDeleteFileMsg>("a.txt"));
    EXPECT_FALSE(host.Call<VM::FSHomeDeleteFileMsg>("a.txt"));
    EXPECT_THAT(host.Call<VM::FSHomeListFilesRecursiveMsg>(""), Optional(UnorderedElementsAre("sub/", "sub/c.txt")));
    EXPECT_FALSE(host.Call<VM::FSHomeListFilesMsg>("missing"));
}

TEST_F(ModuleFiles, LoadsPaks) {
    // Adding a pak makes it available to be found but does not load it.
    host.files.AddPak("zip_1.tvx", {{"in/a", "a"}, {"out/b", "b"}});
    host.files.AddPak("folder_1.tvxdir/", {{"c", "c"}});
    EXPECT_TRUE(host.Call<VM::FSFindPakMsg>("zip"));
    EXPECT_FALSE(host.Call<VM::FSFindPakMsg>("none"));
    EXPECT_FALSE(host.Call<VM::FSLoadPakMsg>("none", ""));
    EXPECT_TRUE(host.Call<VM::FSLoadPakMsg>("zip", "in/"));
    // Only the part below the given prefix was loaded, so the second file is missing.
    EXPECT_EQ(host.Act("read in/a") + host.Act("read out/b"), "a(missing)");

    // This call may add no pak: the folder loaded next has to become number 1, right after the zip
    // at 0.
    host.Call<VM::FSLoadAvailablePakMsg>(2u, std::nullopt, "", false);
    host.Call<VM::FSLoadAvailablePakMsg>(AvailableIndex("folder"), std::nullopt, "", true);
    EXPECT_EQ(host.Act("read c"), "c");
    EXPECT_TRUE(host.Call<VM::FSPakTimestampMsg>(1u, "c"));
    // None of these has a timestamp: a member of a zip, a folder pak's empty path, a path that
    // climbs out of it, and a pak number past the last.
    for (auto [pak, path] : {std::pair{0u, "in/a"}, {1u, ""}, {1u, "../zip_1.tvx"}, {2u, "c"}})
        EXPECT_FALSE(host.Call<VM::FSPakTimestampMsg>(pak, path)) << path;

    // With a value here that does not match the pak, the load fails with a log line and not with a
    // drop.
    host.Call<VM::FSLoadAvailablePakMsg>(AvailableIndex("zip"), 1234u, "", false);
    EXPECT_TRUE(log.Contains("Could not load pak " + home.Path("pkg/zip_1.tvx") + ": ")) << log.Text();
}

TEST_F(ModuleFiles, ReadsZipMembersThroughTheDescriptorsItIsGiven) {
    host.files.AddPak("folder_1.tvxdir/", {{"loose", ""}});
    ASSERT_TRUE(host.Call<VM::FSLoadPakMsg>("folder", ""));
    // Length and letter both depend on i, from "end" alone up to 11,000 letters and "end", so
    // reading another pak's member or a wrong offset shows.
    const auto content = [](int i) { return std::string(1000 * i, 'a' + i) + "end"; };
    // Each pak has another member ahead of the wanted one, so the wanted data is not the first in
    // the archive.
    for (int i = 0; i < 12; ++i)
        host.files.Mount({{"first", ""}, {"member" + std::to_string(i), content(i)}});
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(host.Act("unzip member" + std::to_string(i)), content(i));
    // The folder pak has no descriptor and shows 0; the twelve zips each have one above 0.
    EXPECT_THAT(host.Act("paks"), testing::MatchesRegex("folder - 0\n(test[0-9]+ fd [1-9][0-9]*\n){12}"));

    const std::string large(2'500'000, 'z');
    host.files.Mount({{"large", large}});
    // Compared inside EXPECT_TRUE so that a failure does not print 2.5 million characters twice.
    EXPECT_TRUE(host.Act("read large") == large);
}

// What a module holds open of paks takes its own share of what reads may hold, never the engine's: the engine's reads
// go on, and only the module's own next one is refused.
TEST_F(ModuleFiles, HoldPakFilesOpenInTheModulesOwnShare) {
    Cvar::SetValue("fs_maxMemberSize", "2");
    Cvar::SetValue("fs_maxHeldSize", "2");
    // 1.5 MiB: one such file fits the limit of 2 MiB, two do not.
    const std::string large(3 << 19, 'x');
    host.files.Mount({{"large", large}});
    const auto [length, handle] = host.Call<VM::FSOpenPakFileMsg>("large");
    EXPECT_EQ(length, int(large.size()));
    // The engine reads the same file while the module holds it, so a shared count would fail here
    // already.
    EXPECT_EQ(FS_ReadFile("large").value_or("").size(), large.size());
    EXPECT_EQ(host.Call<VM::FSOpenPakFileMsg>("large"), std::tuple(-1, 0));
    EXPECT_TRUE(log.Contains("what the sgame holds of files read from paks would pass fs_maxHeldSize, 2 MiB"))
        << log.Text();
    // Closing gives the share back, and the same open that was refused works again.
    host.Call<VM::FSFCloseFileMsg>(handle);
    EXPECT_EQ(std::get<0>(host.Call<VM::FSOpenPakFileMsg>("large")), int(large.size()));
}

/*
 * Checks file handles: reading and seeking, writing through temporary files, limits for each owner
 * and the answers to misuse. A handle is a small number from 1 to 63, the lowest free one is given
 * out, and 0 stands for no file. Each handle belongs to the engine or to a module, and both the
 * number of handles and the memory held for files from paks are counted by owner. Several tests
 * therefore predict exact handle numbers or totals, and an extra open would shift them.
 */
#include "engine/filesystem/handles.h"

#include "engine/filesystem/fixture.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/settings.h"
#include "support/core/cvar_guard.h"
#include "support/drop.h"

namespace {

using FS::Owner;
using Testing::DropMessage;

class Handles : public FileSystemTest {
protected:
    static fileHandle_t Open(std::string_view path) {
        // Starts at -1 so that a test sees whether a failed open really sets it to 0.
        fileHandle_t handle = -1;
        FS_FOpenFileRead(path, &handle);
        return handle;
    }

    static std::string Read(fileHandle_t handle, int length) {
        std::string data(length, '\0');
        // Cut to what was actually read, so the end of a file shows as a shorter text.
        data.resize(FS_Read(data.data(), length, handle));
        return data;
    }
};

TEST_F(Handles, ReadAndSeekAlikeInPaksAndAtHome) {
    files.Mount({{"packed", "0123456789"}});
    // The pak wins over a file of the same name at home, which is read further down through
    // FS_SV_FOpenFileRead.
    home.Write("packed", "hidden by the pak");
    home.Write("loose", "0123456789");
    for (const char* name : {"packed", "loose"}) {
        SCOPED_TRACE(name);
        fileHandle_t handle = 0;
        // Without a place for a handle the call just tells whether the file exists, and opens
        // nothing.
        EXPECT_EQ(FS_FOpenFileRead(name, nullptr), 1);
        ASSERT_EQ(FS_FOpenFileRead(name, &handle), 10);
        EXPECT_EQ(Read(handle, 3), "012");
        EXPECT_EQ(FS_Seek(handle, 2, fsOrigin_t::CURRENT), 0);
        // Three bytes read and two skipped.
        EXPECT_EQ(FS_FTell(handle), 5);
        EXPECT_EQ(FS_Seek(handle, -2, fsOrigin_t::END), 0);
        EXPECT_EQ(Read(handle, 5), "89");
        // Seeking past the end succeeds, and the read after it finds nothing. The length stays 10.
        EXPECT_EQ(FS_Seek(handle, 11, fsOrigin_t::START), 0);
        EXPECT_EQ(Read(handle, 5), "");
        FS_Seek(handle, -4, fsOrigin_t::START);
        EXPECT_EQ(Read(handle, 5), "");
        EXPECT_EQ(FS_FileLength(handle), 10);
        EXPECT_EQ(FS_FCloseFile(handle), 0);
        EXPECT_EQ(FS_ReadFile(name), "0123456789");
    }
    fileHandle_t handle = 0;
    FS_SV_FOpenFileRead("packed", &handle);
    EXPECT_EQ(Read(handle, 6), "hidden");
}

TEST_F(Handles, FailedOpensTakeNoHandle) {
    // Extends the empty file without writing data, so it takes hardly any disk space.
    ASSERT_EQ(truncate(home.Write("huge", "").c_str(), 1'000'000'001), 0);
    for (const char* name : {"missing", "../outside", "huge"}) {
        EXPECT_EQ(Open(name), 0) << name;
        EXPECT_EQ(FS_ReadFile(name), std::nullopt) << name;
    }
    EXPECT_TRUE(log.Contains("FS_FOpenFileRead: Failed to open 'huge' for reading: size 1000000001 is too large"));
    EXPECT_EQ(FS_FOpenFileWrite_internal("../outside", true), 0);
    // "huge" is a file, so nothing can be created below it.
    EXPECT_EQ(FS_FOpenFileAppend("huge/below", false), 0);
    // Getting handle 1 proves that none of the failed opens kept one.
    EXPECT_EQ(FS_FOpenFileWrite_internal("fine", false), 1);
}

// What open handles hold of paks' files is bounded for each owner, so that opening the same large file again and again
// cannot take the engine's memory, and what a module holds open never refuses the engine's own reads.
TEST_F(Handles, HoldNoMoreOfPaksThanTheirOwnersShare) {
    const Testing::CvarGuard cvars;
    FS::fs_maxHeldSize.Set(2);
    files.Mount({{"large", std::string(1 << 20, 'x')}, {"small", "small"}});
    const auto open = [](std::string_view path, Owner owner) {
        fileHandle_t handle = -1;
        FS_FOpenFileRead(path, &handle, owner);
        return handle;
    };
    const fileHandle_t first = open("large", Owner::CGAME);
    // Each open counts in full even for the same file, and 1 + 1 MiB may fill the limit of 2
    // exactly.
    const fileHandle_t second = open("large", Owner::CGAME);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_EQ(open("large", Owner::CGAME), 0);
    EXPECT_EQ(log.Count("what the cgame holds of files read from paks would pass fs_maxHeldSize, 2 MiB"), 1)
        << log.Text();
    // The share is full to the byte, so even five bytes are refused.
    EXPECT_EQ(open("small", Owner::CGAME), 0);

    // The others' shares are their own.
    EXPECT_EQ(FS_ReadFile("large").value_or("").size(), size_t{1} << 20);
    const fileHandle_t engines = Open("large");
    const fileHandle_t sgames = open("large", Owner::SGAME);
    EXPECT_GT(engines, 0);
    EXPECT_GT(sgames, 0);

    // Gives back 1 MiB, which makes room for the small file.
    FS_FCloseFile(first);
    const fileHandle_t again = open("small", Owner::CGAME);
    EXPECT_GT(again, 0);
    for (const fileHandle_t handle : {second, again, engines, sgames})
        FS_FCloseFile(handle);
    EXPECT_EQ(FS::HeldBy(Owner::ENGINE) + FS::HeldBy(Owner::CGAME) + FS::HeldBy(Owner::SGAME), 0u);
}

// While the engine serves a module's call, what it reads takes the module's share, and a file that it keeps stays in
// that share until it goes, whoever lets it go; the engine's own reads before and after are its own.
TEST_F(Handles, WhatTheEngineReadsForAModuleIsInTheModulesShare) {
    const Testing::CvarGuard cvars;
    FS::fs_maxHeldSize.Set(2);
    constexpr size_t MiB = 1 << 20;
    files.Mount({{"large", std::string(MiB, 'x')}});
    // Declared outside the block, so the files outlive the scope in which they were read.
    std::vector<FS::PakPath::HeldFile> kept;
    {
        const FS::ReadingFor reading(Owner::CGAME);
        for (int i = 0; i < 2; i++)
            kept.push_back(FS::PakPath::ReadHeldFile("large"));
        {
            // The inner scope charges SGAME, whose share is empty. When it ends, reads count for
            // CGAME again, whose 2 MiB are used up.
            const FS::ReadingFor nested(Owner::SGAME);
            EXPECT_EQ(FS_ReadFile("large").value_or("").size(), MiB);
        }
        EXPECT_EQ(FS_ReadFile("large"), std::nullopt);
        EXPECT_EQ(log.Count("what the cgame holds of files read from paks would pass fs_maxHeldSize, 2 MiB"), 1)
            << log.Text();
    }
    EXPECT_EQ(FS::Reader(), Owner::ENGINE);
    // The charge stays with the owner for whom the files were read, though the reader is the
    // engine again.
    EXPECT_EQ(FS::HeldBy(Owner::CGAME), 2 * MiB);
    EXPECT_EQ(FS_ReadFile("large").value_or("").size(), MiB);
    EXPECT_EQ(FS::PakPath::ReadFile("large").size(), MiB);

    // Letting the files go here, with the engine as the reader, must still empty the share of
    // CGAME.
    kept.clear();
    EXPECT_EQ(FS::HeldBy(Owner::ENGINE) + FS::HeldBy(Owner::CGAME) + FS::HeldBy(Owner::SGAME), 0u);
}

TEST_F(Handles, MisuseDrops) {
    files.Mount({{"x", "x"}});
    // These two opens take handles 1 and 2, so 3 is in range but closed.
    fileHandle_t packed = Open("x");
    fileHandle_t written = FS_FOpenFileWrite_internal("y", false);
    FS_SetOwner(packed, Owner::CGAME);
    char byte = 0;
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { FS_FCloseFile(64); }, "FS_CheckHandle: invalid handle"},
        {[] { FS_FTell(-1); }, "FS_CheckHandle: invalid handle"},
        {[] { FS_FCloseFile(3); }, "FS_CheckHandle: closed handle"},
        {[] { FS_SetOwner(0, Owner::SGAME); }, "FS_CheckHandle: closed handle"},
        {[&] { FS_Write("x", packed); }, "FS_CheckHandle: writing to file in pak"},
        {[&] { FS_Read(&byte, -1, packed); }, "FS_Read: invalid length"},
        {[&] { FS_Write(&byte, -1, written); }, "FS_Write: invalid length"},
        {[&] { FS_Seek(packed, 0, fsOrigin_t{3}); }, "Bad origin in FS_Seek"},
        {[&] { FS_CheckOwnership(packed, Owner::SGAME); }, "VM 2 tried to access file handle it doesn't own"},
        {[&] { FS_CheckOwnership(packed, Owner::CGAME); }, ""},
        {[] { FS_CheckOwnership(0, Owner::CGAME); }, ""},
        {[] { FS_FCloseFile(0); }, ""},
    };
    for (const auto& [misuse, message] : cases)
        EXPECT_EQ(DropMessage(misuse), message);

    // The misuse above neither closed nor took a handle, so 3 to 63 come in order and the table is
    // full after them.
    for (fileHandle_t handle = 3; handle <= 63; handle++)
        ASSERT_EQ(Open("x"), handle);
    EXPECT_EQ(DropMessage([] { Open("x"); }), "FS_AllocHandle: none free");
}

// Each module holds at most its share of the 63 handles, so that what the modules hold open never refuses the engine's
// own files. Past its share a module's open drops, as one that finds no handle free, and so does a handle given to it;
// what it closes it opens again.
TEST_F(Handles, AModuleHoldsOnlyItsShareAndTheEngineAlwaysOpensItsOwn) {
    files.Mount({{"x", "x"}});
    // Opens the same file until a drop ends the loop. The handles stay open even if the caller
    // ignores the list.
    const auto openAll = [](Owner owner) {
        std::vector<fileHandle_t> held;
        for (std::string drop; drop.empty();) {
            fileHandle_t handle = 0;
            drop = DropMessage([&] { FS_FOpenFileRead("x", &handle, owner); });
            if (drop.empty())
                held.push_back(handle);
            else
                EXPECT_EQ(drop, "FS_AllocHandle: none free");
        }
        return held;
    };
    const std::vector<fileHandle_t> cgames = openAll(Owner::CGAME);
    EXPECT_EQ(cgames.size(), 24u);
    EXPECT_EQ(openAll(Owner::SGAME).size(), 24u);
    // The 49th open handle. It cannot be given to SGAME, whose 24 are all taken.
    const fileHandle_t engines = Open("x");
    EXPECT_EQ(DropMessage([&] { FS_SetOwner(engines, Owner::SGAME); }), "FS_AllocHandle: none free");
    // What the modules and the one above leave: 63 - 24 - 24 - 1 = 14.
    EXPECT_EQ(openAll(Owner::ENGINE).size(), 14u);

    FS_FCloseFile(cgames.back());
    EXPECT_EQ(openAll(Owner::CGAME).size(), 1u);
    // Also closes the handle from the line above, whose number was not kept.
    FS_CloseAllForOwner(Owner::CGAME);
    EXPECT_EQ(openAll(Owner::CGAME).size(), 24u);
}

TEST_F(Handles, ATemporaryFileReplacesTheRealOneOnClosing) {
    home.Write("a.cfg", "old");
    fileHandle_t handle = FS_FOpenFileWrite_internal("a.cfg", true);
    // FS_Printf cuts its text at 4095 characters, so the 5000 arrive shortened.
    FS_Printf(handle, "%s", std::string(5000, 'x'));
    // Until the close the text is in a.cfg.tmp, and readers still see the old file.
    EXPECT_EQ(home.Read("a.cfg"), "old");
    EXPECT_EQ(FS_FCloseFile(handle), 0);
    EXPECT_EQ(home.Read("a.cfg"), std::string(4095, 'x'));
    EXPECT_FALSE(home.Exists("a.cfg.tmp"));
}

TEST_F(Handles, AFullDiskKeepsTheOldFile) {
    home.Write("a.cfg", "old");
    // The failure shows at the close, at the write, at a seek or at a read.
    const std::function<void(fileHandle_t)> uses[] = {
        [](fileHandle_t) {},
        [](fileHandle_t handle) { EXPECT_EQ(FS_Write(std::string(100'000, 'x'), handle), 0); },
        [](fileHandle_t handle) { EXPECT_EQ(FS_Seek(handle, 0, fsOrigin_t::START), -1); },
        [](fileHandle_t handle) { Read(handle, 1); },
    };
    for (const auto& use : uses) {
        // Every write to /dev/full fails for want of space, and the link leads the temporary file
        // there. Creating it again in each round also shows that the failed close removed it, as
        // symlink fails if the name exists.
        ASSERT_EQ(symlink("/dev/full", home.Path("a.cfg.tmp").c_str()), 0);
        fileHandle_t handle = FS_FOpenFileWrite_internal("a.cfg", true);
        // Three bytes stay in the buffer, so the error comes out later, at whichever use first has
        // to flush them.
        FS_Write("new", handle);
        use(handle);
        ASSERT_EQ(FS_FCloseFile(handle), -1);
        EXPECT_EQ(home.Read("a.cfg"), "old");
    }
}

TEST_F(Handles, AnOwnerThatGoesAbandonsItsTemporaryFiles) {
    home.Write("kept", "old");
    home.Write("log", "one ");
    fileHandle_t temporary = FS_FOpenFileWrite_internal("kept", true);
    fileHandle_t appended = FS_FOpenFileAppend("log", true);
    fileHandle_t engines = Open("kept");
    for (fileHandle_t handle : {temporary, appended}) {
        FS_SetOwner(handle, Owner::SGAME);
        EXPECT_EQ(FS_Write("two", handle), 3);
    }
    // The append is visible while its handle is still open.
    EXPECT_EQ(home.Read("log"), "one two");

    // Unlike FS_FCloseFile this discards the temporary file, so a half-written one cannot replace
    // the real one. The text already appended stays, and the engine's handle remains open.
    FS_CloseAllForOwner(Owner::SGAME);
    EXPECT_EQ(home.Read("kept"), "old");
    EXPECT_FALSE(home.Exists("kept.tmp"));
    EXPECT_EQ(Read(engines, 3), "old");
    EXPECT_EQ(FS_FOpenFileWrite_internal("next", false), temporary);
    // The reused handle belongs to the engine again and keeps nothing of its former owner.
    EXPECT_EQ(DropMessage([&] { FS_CheckOwnership(temporary, Owner::ENGINE); }), "");
}

TEST_F(Handles, WholeFilesAreWrittenMovedListedAndDeleted) {
    files.Mount({{"d/a.cfg", ""}, {"d/packed/b.cfg", ""}});
    EXPECT_TRUE(FS_WriteFile("d/loose/c", "text"));
    EXPECT_TRUE(FS_WriteFile("d/e.CFG", ""));
    // Replaces nothing in the pak: d/a.cfg now exists both there and at home. The emptied
    // directory d/loose remains.
    EXPECT_TRUE(FS_SV_Rename("d/loose/c", "d/a.cfg"));
    EXPECT_EQ(home.Read("d/a.cfg"), "text");
    // A name found in a pak and at home is listed twice, and the extension heeds case, which
    // leaves out e.CFG. With "/" the directories at home are listed, but not those inside paks.
    EXPECT_THAT(FS_ListFiles("d", ".cfg"), ElementsAre("a.cfg", "a.cfg"));
    EXPECT_THAT(FS_ListFiles("d", "/"), ElementsAre("loose"));
    EXPECT_TRUE(FS_Delete("d/a.cfg"));
    // Deleting touches the file at home, so the a.cfg that is left is the pak's.
    EXPECT_THAT(FS_ListFiles("d"), ElementsAre("a.cfg", "e.CFG"));

    log.Clear();
    // Each call must return false for the next to run, so the three log lines also prove that all
    // were tried.
    EXPECT_FALSE(FS_WriteFile("../x", "") || FS_SV_Rename("gone", "x") || FS_Delete("gone"));
    EXPECT_THAT(log.Lines(), ElementsAre("Failed to write file '../x': Filename contains invalid characters [../x]",
                                         "Failed to move 'gone' to 'x': No such file or directory",
                                         "Failed to delete file 'gone': No such file or directory"));
}

} // namespace

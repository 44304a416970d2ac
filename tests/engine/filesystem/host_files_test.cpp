/*
 * Checks the path helpers as plain string functions, then file access below the home path on a
 * real disk. The HostFiles tests put files in place through the fixture's home object and reach
 * them through HomePath, so the two see the same folder from two sides. A failure arrives in one
 * of two ways: a call given a std::error_code fills it in, and the same call without one throws.
 * Names are validated before the disk is touched, which is what keeps callers inside the home
 * path.
 */
#include <sys/stat.h>

#include "engine/filesystem/fixture.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"

namespace {

using namespace FS;
using HostFiles = FileSystemTest;

// The helpers work on text alone. Build adds a slash only where the base is not empty and has none
// at its end, so "a/" and "b" give "a/b", while a slash that opens the second part is kept.
TEST(Path, JoinsAndSplits) {
    for (auto [base, relative, joined] :
         {std::tuple{"", "x", "x"}, {"a", "", "a"}, {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a//b"}})
        EXPECT_EQ(Path::Build(base, relative), joined);
    // A trailing slash does not count as a separator, so "a/b/" gives "a". Just one slash is cut,
    // so "a//b" gives "a/".
    for (auto [path, folder] :
         {std::pair{"a/b/c", "a/b"}, {"a/b/", "a"}, {"a//b", "a/"}, {"abc", ""}, {"/abc", ""}, {"/", ""}, {"", ""}})
        EXPECT_EQ(Path::DirName(path), folder) << path;
    // The last dot counts only if it comes after the last slash: "a.b/c" stays whole, and "d/.rc"
    // loses its entire file name.
    for (auto [path, stem] :
         {std::pair{"m/f.bsp", "m/f"}, {"a.b/c", "a.b/c"}, {"x.tar.gz", "x.tar"}, {"d/.rc", "d/"}, {"", ""}})
        EXPECT_EQ(Path::StripExtension(path), stem) << path;
}

TEST(Path, AcceptsOnlyPlainRelativeNames) {
    for (const char* path : {"config/autogen.cfg", "demos/x-1_2~3.dm_86", "a+b", "~user"})
        EXPECT_TRUE(Path::IsValid(path, false) && Path::IsValid(path, true)) << path;
    // The second argument says whether a folder will do. The empty path and a trailing slash pass
    // only then.
    for (const char* path : {"", "maps/"})
        EXPECT_TRUE(!Path::IsValid(path, false) && Path::IsValid(path, true)) << path;
    for (const char* path : {".rc", "/", "/a", "..", "a/../b", "a//b", "a./b", "a.", "a/.", "a b", "C:x", "a\\b", "é"})
        EXPECT_FALSE(Path::IsValid(path, false) || Path::IsValid(path, true)) << path;
    // The length is given because a plain literal would end at the zero byte and be tested as "a",
    // which is valid.
    EXPECT_FALSE(Path::IsValid({"a\0b", 3}, false));
}

TEST_F(HostFiles, EachModeOpensAsDescribed) {
    HomePath::OpenMode("x/y/z.txt", MODE_WRITE).Write("to be lost");
    HomePath::OpenMode("x/y/z.txt", MODE_WRITE).Write("one");
    HomePath::OpenMode("x/y/z.txt", MODE_APPEND).Write(" two");
    File file = HomePath::OpenMode("x/y/z.txt", MODE_EDIT);
    // The file holds the 7 bytes "one two", so three back from the end is offset 4, the "t".
    // Writing one byte moves to 5, and the step back returns to 4.
    file.SeekEnd(-3);
    file.Write("T");
    file.SeekCur(-1);
    EXPECT_EQ(file.Tell(), 4);
    file.SeekSet(0);
    EXPECT_EQ(file.ReadAll(), "one Two");

    // Starts out as an error, to show that a read at the end of the file clears it and reports 0
    // bytes.
    std::error_code err = FsError::io_error;
    char byte;
    EXPECT_EQ(file.Read(&byte, 1, err), 0u);
    EXPECT_FALSE(err);

    struct stat status;
    ASSERT_EQ(stat(home.Path("x/y").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_GE(HomePath::FileTimestamp("x/y"), status.st_mtime);
}

TEST_F(HostFiles, ErrorsComeAsCodesOrExceptions) {
    home.Write("folder/file", "");
    std::error_code err;
    EXPECT_FALSE(HomePath::OpenMode("folder", MODE_READ, err));
    EXPECT_EQ(err, std::errc::is_a_directory);
    EXPECT_FALSE(HomePath::OpenMode("folder/file/below", MODE_WRITE, err));
    EXPECT_EQ(err, std::errc::not_a_directory);
    // Closing an empty File leaves the code alone, so the error of the call before is still there.
    // Writing to one sets an error of its own.
    File().Close(err);
    EXPECT_EQ(err, std::errc::not_a_directory);
    File().Write("x", err);
    EXPECT_EQ(err, std::errc::bad_file_descriptor);

    // This device refuses data with "no space", but a few bytes fit in the buffer. Write therefore
    // succeeds and the failure first shows in Close, whose result must not be ignored.
    File full = RawPath::OpenMode("/dev/full", MODE_WRITE);
    full.Write("buffered");
    full.Close(err);
    EXPECT_EQ(err, std::errc::no_space_on_device);

    EXPECT_EQ(ErrorText([] { HomePath::ReadFile("missing"); }), "No such file or directory");
    // The destination comes first in MoveFile. Both names are bad here, and the message names the
    // destination.
    EXPECT_EQ(ErrorText([] { HomePath::MoveFile("../to", "../from"); }),
              "Filename contains invalid characters [../to]");
    EXPECT_FALSE(throw_err);

    std::string error;
    EXPECT_EQ(GetRealPath(home.Path("missing"), error), std::nullopt);
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(GetRealPath(home.Path("folder/.."), error), GetRealPath(home.Path(), error));
}

TEST_F(HostFiles, NothingOutsideTheHomePathCanBeNamed) {
    home.Write("secret", "kept");
    home.Write("inner/mine", "");
    // The home path moves one level down while the fixture keeps writing to the outer folder, so
    // "secret" now lies just outside.
    homePath = home.Path("inner");
    for (const std::string& path : {std::string("../secret"), home.Path("secret")}) {
        // One slot for each call, so that a call which reports nothing shows up as an empty code.
        // For "../secret" the two listings get "..".
        std::error_code errors[8];
        HomePath::OpenMode(path, MODE_WRITE, errors[0]);
        HomePath::ReadFile(path, errors[1]);
        HomePath::MoveFile(path, "mine", errors[2]);
        HomePath::MoveFile("mine", path, errors[3]);
        HomePath::DeleteFile(path, errors[4]);
        HomePath::FileTimestamp(path, errors[5]);
        HomePath::ListFiles(Path::DirName(path), errors[6]);
        HomePath::ListFilesRecursive(Path::DirName(path), errors[7]);
        EXPECT_THAT(errors, testing::Each(make_error_code(FsError::invalid_filename)));
        // These two take no error code here and answer a bad name with false and an empty list.
        EXPECT_FALSE(HomePath::FileExists(path));
        EXPECT_THAT(HomePath::CompleteFilename(path, "", "", true, false), IsEmpty());
    }
    EXPECT_EQ(home.Read("secret"), "kept");
}

TEST_F(HostFiles, AMoveThatCannotRenameCopiesAndLeavesNothingBehind) {
    std::string content(200'000, 'x');
    home.Write("from", content);
    // The folder "new" does not exist yet, so a bare rename would fail.
    HomePath::MoveFile("new/to", "from");
    EXPECT_EQ(home.Read("new/to"), content);

    home.Write("other", "kept");
    std::error_code err;
    // The source is a folder, which is refused before "other" is touched. The listing below also
    // shows that "from" is gone and no temporary file remains.
    HomePath::MoveFile("new", "other", err);
    EXPECT_EQ(err, std::errc::is_a_directory);
    EXPECT_THAT(HomePath::ListFilesRecursive(""), UnorderedElementsAre("new/", "new/to", "other"));
}

TEST_F(HostFiles, ListingsSkipWhatCannotBeUsed) {
    for (const char* name : {".git", "a b", "x.txt", "sub/deep/t"})
        home.Write(name, "");
    // A link without a target is left out, while one to a folder is listed like a folder, with a
    // slash, and followed in the recursive listing.
    ASSERT_EQ(symlink("nowhere", home.Path("dangling").c_str()), 0);
    ASSERT_EQ(symlink("sub/deep", home.Path("link").c_str()), 0);
    EXPECT_THAT(HomePath::ListFiles(""), UnorderedElementsAre("x.txt", "sub/", "link/"));
    // Names are relative to the listed folder, and a folder comes before what it holds.
    EXPECT_THAT(HomePath::ListFilesRecursive("sub/"), ElementsAre("deep/", "deep/t"));
    EXPECT_THAT(HomePath::ListFilesRecursive(""), testing::Contains("link/t"));
    EXPECT_THROW(HomePath::ListFiles("missing"), std::system_error);
}

TEST_F(HostFiles, CompletesNames) {
    for (const char* name : {"autogen.cfg", "aux.CFG", "audio/a.cfg", "audio/b.txt", "audio/more/c.cfg", "other.cfg"})
        home.Write(Path::Build("config", name), "");
    // "aux.CFG" is in no expected list, so the extension must match in case. Folders are offered
    // only with subdirs, and without it a prefix that reaches into a folder finds nothing, even
    // though audio/a.cfg is there. A folder that does not exist gives an empty list, not an error.
    const struct {
        const char* prefix;
        const char* extension;
        bool subdirs, strip;
        Names expected;
    } cases[] = {
        {"au", ".cfg", true, false, {"autogen.cfg", "audio/"}},
        {"au", ".cfg", false, true, {"autogen"}},
        {"audio/", ".cfg", true, false, {"audio/a.cfg", "audio/more/"}},
        {"audio/b", "", true, false, {"audio/b.txt"}},
        {"audio/", ".cfg", false, false, {}},
        {"missing/", ".cfg", true, false, {}},
    };
    for (const auto& c : cases) {
        Names names;
        for (auto& item : HomePath::CompleteFilename(c.prefix, "config", c.extension, c.subdirs, c.strip))
            names.push_back(item.first);
        EXPECT_THAT(names, testing::UnorderedElementsAreArray(c.expected)) << c.prefix;
    }
}

} // namespace

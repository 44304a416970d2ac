/*
 * Checks Content::Pak from outside: CMake's tar must unpack what Save wrote, and two paks with the
 * same members, added in different orders from disk and from memory, must give equal bytes.
 */
#include "standin/content/pak.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(ContentPak, AnotherToolUnpacksIt) {
    Testing::TempDir folder;
    const std::string repetitive(100'000, 'x');
    Content::Pak pak;
    pak.Add("deep/deflated", repetitive);
    pak.Add("stored", "abc");
    pak.Add("empty", "");
    pak.AddLink("link", "deep/deflated");
    pak.Save(folder.Path("a.zip"));
    // The long member alone holds 100,000 bytes, so staying under 1000 proves that it was
    // compressed.
    EXPECT_LT(folder.Read("a.zip").size(), 1000u);

    // The test -L fails unless link came out as a symbolic link; reading it below then gives its
    // target's text.
    Testing::Shell("cd " + folder.Path() + " && cmake -E tar xf a.zip && test -L link");
    EXPECT_EQ(folder.Read("link"), repetitive);
    EXPECT_EQ(folder.Read("stored"), "abc");
    EXPECT_EQ(folder.Read("empty"), "");
}

TEST(ContentPak, DependsOnNeitherTheOrderNorTheOriginOfItsMembers) {
    Testing::TempDir folder;
    folder.Write("a", "one");
    folder.Write("sub/b", "two");
    Content::Pak fromDisk;
    fromDisk.AddFolder(folder.Path());
    Content::Pak fromCode;
    fromCode.Add("sub/b", "two");
    fromCode.Add("a", "one");
    EXPECT_EQ(fromDisk.Zip(), fromCode.Zip());
    EXPECT_THROW(fromDisk.AddFile("c", folder.Path("missing")), std::runtime_error);
}

} // namespace

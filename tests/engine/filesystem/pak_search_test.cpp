/*
 * Checks how pak file names are parsed and built, how versions are ordered, and which file a
 * search by name, version and checksum picks. The first tests use plain functions without a disk.
 * The PakSearch tests fill the search folders with empty paks, since only the file names matter to
 * a search, and compare the file that FindPak chose. Search paths, prefixes and the legacy setting
 * all feed the same list of available paks.
 */
#include "common/scope_exit.h"
#include "engine/filesystem/fixture.h"
#include "engine/filesystem/settings.h"

namespace {

using namespace FS;

TEST(PakName, Parses) {
    // Underscores split only the last part of the path, so "my_dir/foo_2.tvx" is pak "my_dir/foo"
    // in version 2. The legacy endings take no version, so "old_1.pk3" is a pak called "old_1".
    // Hex digits may be of either case.
    const struct {
        const char *fileName, *name, *version;
        std::optional<uint32_t> checksum;
    } cases[] = {
        {"base_0.55.tvx", "base", "0.55"},
        {"base_0.55_0a1B2c3D.tvx", "base", "0.55", 0x0a1b2c3d},
        {"maps/arena_1.0~rc1.tvxdir/", "maps/arena", "1.0~rc1"},
        {"my_dir/foo_2.tvx", "my_dir/foo", "2"},
        {"old_1.pk3", "old_1", ""},
        {"old.pk3dir/", "old", ""},
        {"foo__ffffffff.tvx", "foo", "", 0xffffffff},
    };
    for (const auto& c : cases) {
        std::optional<PakName> pak = ParsePakName(c.fileName);
        ASSERT_TRUE(pak) << c.fileName;
        EXPECT_EQ(std::tie(pak->name, pak->version, pak->checksum), std::tie(c.name, c.version, c.checksum));
    }
    // A checksum needs exactly eight hex digits. The candidates with "0x" and "-" are eight
    // characters long, which a lenient number parser would accept. Endings must match in case, and
    // a folder needs its final slash.
    for (const char* bad : {"", "foo.tvx", "a_b/foo.tvx", "f_1_beta.tvx", "f_1_0a1b2c3.tvx", "f_1_0x1b2c3d.tvx",
                            "f_1_-a1b2c3d.tvx", "f_1_.tvx", "f_1.zip", "f_1.TVX", "f_1.tvxdir"})
        EXPECT_FALSE(ParsePakName(bad)) << bad;
}

TEST(PakName, IsMade) {
    // Seven digits are padded to eight and written in lower case.
    EXPECT_EQ(MakePakName("base", "0.55", 0xBCDEF01), "base_0.55_0bcdef01.tvx");
    EXPECT_EQ(MakePakName("base", "0.55"), "base_0.55.tvx");
    // An empty version gives a legacy name, which has no room for the checksum.
    EXPECT_EQ(MakePakName("old", "", 1), "old.pk3");
}

TEST(PakVersion, OrdersAsDpkgDoes) {
    // In strictly rising order, which the loop relies on. A tilde sorts before the end of the
    // text, so "1.0~rc1" comes before "1.0", and digits compare as numbers, so "1.9" comes before
    // "1.10". The last entry does not fit in 64 bits.
    const Names versions = {"0",
                            "0.55",
                            "0.55.1",
                            "1.0~~",
                            "1.0~rc1",
                            "1.0",
                            "1.0A",
                            "1.0a",
                            "1.0+",
                            "1.0.",
                            "1.01",
                            "1.1",
                            "1.9",
                            "1.10",
                            "2",
                            "10~",
                            "99999999999999999999"};
    std::string script;
    std::string ours;
    for (size_t i = 1; i < versions.size(); i++) {
        for (auto [a, b] : {std::pair{versions[i - 1], versions[i]}, {versions[i], versions[i - 1]}}) {
            // dpkg exits with 0 if the relation holds and 1 if not, and the line for VersionCmp is
            // written the same way. The first pair gives "0 0.55 0" and then "0.55 0 1", so both
            // directions are checked.
            script += Str::Format("dpkg --compare-versions %s lt %s; echo %s %s $?;", a, b, a, b);
            ours += Str::Format("%s %s %d\n", a, b, VersionCmp(a, b) < 0 ? 0 : 1);
        }
    }
    EXPECT_EQ(ours, Testing::Shell(script));
    // Compared here and not above, because an empty word would vanish from the shell command.
    EXPECT_EQ(VersionCmp("", "0"), 0);
}

class PakSearch : public FileSystemTest {
protected:
    void Provide(const Names& fileNames) {
        for (const std::string& name : fileNames)
            files.AddPak(name, {});
    }

    // Cuts the pkg folder off by its length, so the pak must lie below it. A null result becomes
    // "none".
    std::string FileOf(const PakInfo* pak) const { return pak ? pak->path.substr(home.Path("pkg/").size()) : "none"; }
};

TEST_F(PakSearch, FindsTheBestMatch) {
    Provide({"foo_1.0.tvx", "foo_1.10.tvx", "foo_1.10~rc1.tvx", "foo_1.10.tvxdir/", "foo_1.9.tvx", "foo_1.09.tvx",
             "foo_1.0_0000000a.tvx", "foo_0.5.tvxdir/", "foo_0.6_0000000a.tvx", "fo_9.tvx", "food_9.tvx"});
    // For one version, an archive wins over a folder, and a name without a checksum wins if none
    // is asked for. Versions are matched as text, so "1.009" finds nothing beside "1.09" and
    // "1.9". With a checksum, 10 picks the name ending in 0000000a, and 11 falls back to an
    // archive that states none. A folder or an archive that states a different checksum is
    // refused.
    const std::pair<const PakInfo*, const char*> cases[] = {
        {FindPak("foo"), "foo_1.10.tvx"},
        {FindPak("FOO"), "none"},
        {FindPak("foo", "1.9"), "foo_1.9.tvx"},
        {FindPak("foo", "1.09"), "foo_1.09.tvx"},
        {FindPak("foo", "1.009"), "none"},
        {FindPak("foo", "1.0"), "foo_1.0.tvx"},
        {FindPak("foo", "0.5"), "foo_0.5.tvxdir/"},
        {FindPak("foo", "1.0", 10), "foo_1.0_0000000a.tvx"},
        {FindPak("foo", "1.0", 11), "foo_1.0.tvx"},
        {FindPak("foo", "1.9", 11), "foo_1.9.tvx"},
        {FindPak("foo", "1.09", 11), "foo_1.09.tvx"},
        {FindPak("foo", "0.5", 10), "none"},
        {FindPak("foo", "0.6", 11), "none"},
    };
    for (auto [pak, fileName] : cases)
        EXPECT_EQ(FileOf(pak), fileName);
}

TEST_F(PakSearch, APrefixAndALaterSearchPathWin) {
    home.Write("lib/foo_3.tvx", "");
    // Put before the fixture's own folder, which therefore stays the later path and wins for
    // version 3. The folder that does not exist is passed over without a message.
    pakPaths.insert(pakPaths.begin(), {home.Path("missing"), home.Path("lib")});
    Provide({"extra/foo_2.tvx", "foo_3.tvx"});
    EXPECT_EQ(FileOf(FindPak("foo")), "foo_3.tvx");

    // A prefix outranks the version, so extra/foo_2 beats foo_3. Where the prefixes hold no match,
    // as for version 3, the plain name is used. With a checksum the prefixes do not count, so
    // version 2 is not found.
    fs_pakprefixes.Set("test extra");
    // The setting outlives the test, so it is put back however the test ends.
    ScopeExit restore([] { fs_pakprefixes.Set(""); });
    EXPECT_EQ(FileOf(FindPak("foo")), "extra/foo_2.tvx");
    EXPECT_EQ(FileOf(FindPak("foo", "2")), "extra/foo_2.tvx");
    EXPECT_EQ(FileOf(FindPak("foo", "3")), "foo_3.tvx");
    EXPECT_EQ(FileOf(FindPak("foo", "2", 1)), "none");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(PakSearch, LeavesOutBadNamesAndUnwantedLegacyPaks) {
    Provide({"bar.pk3", "dir.pk3dir/", "bad_1_01234567.tvxdir/", "worse.tvx"});
    // Legacy paks are off at this point. The other two have bad names: a folder may not state a
    // checksum, and an archive needs a version.
    EXPECT_THAT(availablePaks, IsEmpty());
    EXPECT_TRUE(log.Contains("Invalid pak name: '" + home.Path("pkg/bad_1_01234567.tvxdir/'")));
    EXPECT_TRUE(log.Contains("Invalid pak name: '" + home.Path("pkg/worse.tvx'")));

    fs_legacypaks.Set(true);
    ScopeExit restore([] { fs_legacypaks.Set(false); });
    // Searches the folders again under the new setting. Version 0 equals an empty version in the
    // ordering, yet the legacy search still returns the .pk3.
    Provide({"bar_0.tvx"});
    EXPECT_EQ(FileOf(FindLegacyPak("bar")), "bar.pk3");
    EXPECT_EQ(FileOf(FindLegacyPak("dir")), "none");
    EXPECT_EQ(FileOf(FindPak("dir")), "dir.pk3dir/");
}

} // namespace

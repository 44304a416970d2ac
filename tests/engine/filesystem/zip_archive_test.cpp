#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "engine/filesystem/fixture.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/settings.h"
#include "engine/filesystem/zip_archive.h"
#include "standin/content/pak.h"
#include "support/core/cvar_guard.h"
#include "support/own_process.h"

namespace {

using namespace FS;
using PakPath::ReadFile;

std::string Numbers(int count) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += std::to_string(i * 7919);
    return text;
}

/// Bytes that do not deflate, so that a pak stores them as they are.
std::string Noise(size_t size) {
    std::minstd_rand random;
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

class Zip : public FileSystemTest {
protected:
    /// So that a lie about a size is found by the reader itself, not refused by fs_maxMemberSize or fs_maxHeldSize:
    /// their highest values.
    static void LiftSizeBound() {
        fs_maxMemberSize.Set(1 << 20);
        fs_maxHeldSize.Set(1 << 20);
    }

    const Testing::CvarGuard cvars;

    std::error_code Mount(std::string_view zip) {
        home.Write("pkg/a_1.tvx", zip);
        PakPath::ClearPaks();
        return Load("a");
    }

    static std::error_code ReadError(std::string_view name) {
        std::error_code err;
        std::string content = ReadFile(name, err);
        EXPECT_TRUE(!err || content.empty());
        return err;
    }

    static std::string ZipOf(std::string_view name, std::string_view content) {
        Content::Pak pak;
        pak.Add(name, content);
        return pak.Zip();
    }

    /// A field's offsets in a member's local header and in its central directory entry.
    using Field = std::pair<size_t, size_t>;
    /// FLAGS takes the method along, which Lie writes as 0.
    static constexpr Field FLAGS = {6, 8}, METHOD = {8, 10}, CRC = {14, 16}, PACKED_SIZE = {18, 20}, SIZE = {22, 24};

    /// Changes both headers of the only member, so that they agree on the lie.
    static std::string Lie(std::string zip, Field field, uint32_t value) {
        std::memcpy(&zip[zip.rfind("PK\1\2") + field.second], &value, sizeof(value));
        std::memcpy(&zip[field.first], &value, sizeof(value));
        return zip;
    }
};

TEST_F(Zip, ReadsWhatTheZipToolWrites) {
    std::string large = Numbers(100'000);
    home.Write("tree/models/b/file.md3", large);
    home.Write("tree/empty", "");
    Testing::Shell(Str::Format("cd %s && mkdir -p models/a && ln -sf ../b/file.md3 models/a/link", home.Path("tree")));
    // The zip tool stores a link only where it can seek back to its header, never with data descriptors.
    const struct {
        const char* options;
        bool withLink;
    } archives[] = {{"-9", true}, {"-0", true}, {"-fz", true}, {"-fd -x models/a/link", false}};
    for (const auto& [options, withLink] : archives) {
        Testing::Shell(
            Str::Format("cd %s && rm -f ../made.zip && zip -qry ../made.zip . %s", home.Path("tree"), options));
        ASSERT_FALSE(Mount(home.Read("made.zip"))) << options;
        std::vector<std::string> expected = {"empty", "models/b/file.md3"};
        if (withLink)
            expected.insert(expected.begin() + 1, "models/a/link");
        EXPECT_EQ(PakPath::ListFilesRecursive(""), expected) << options;
        EXPECT_TRUE(ReadFile(withLink ? "models/a/link" : "models/b/file.md3") == large) << options;
        EXPECT_EQ(ReadFile("empty"), "");
    }
}

TEST_F(Zip, LinksStayInsideTheirArchive) {
    struct Link {
        const char* name;
        std::string_view target;
        std::error_code error;
        const char* warning = "";
    };
    // Only the start of a link that is too long is read, and that part has no CRC to meet.
    const std::string longTarget = std::string("file", 5) + std::string(70'000, 'x');
    const Link links[] = {
        {"d/e/up", "../../file"},
        {"cut", {"file\0more", 9}},
        {"long", longTarget},
        {"twice", "cut", FsError::no_such_file, "file 'cut': maximum depth of 1 exceeded"},
        {"above", "../file", FsError::no_such_directory},
        {"absolute", "/etc/passwd", FsError::invalid_filename, "invalid filename 'absolute' → '/etc/passwd'"},
        {"d/dot", "./file", FsError::invalid_filename},
        {"case", "FILE", FsError::no_such_file},
        {"foreign", "elsewhere", FsError::no_such_file, "nonexistent file 'foreign' → 'elsewhere'"},
    };
    Content::Pak pak;
    pak.Add("file", "content");
    for (const auto& link : links)
        pak.AddLink(link.name, link.target);
    ASSERT_FALSE(Mount(pak.Zip()));
    files.Mount({{"elsewhere", "x"}});
    for (const auto& link : links) {
        EXPECT_EQ(ReadError(link.name), link.error) << link.name;
        EXPECT_TRUE(log.Contains(link.warning)) << link.name;
    }

    fs_maxSymlinkDepth.Set(2);
    EXPECT_EQ(ReadFile("twice"), "content");
    fs_maxSymlinkDepth.Set(0);
    EXPECT_EQ(ErrorText([] { ReadFile("cut"); }), "No such file [cut]");
}

TEST_F(Zip, ALongLinkIsCutWhicheverFormItsSizesTake) {
    // No host link holds so long a target, so the zip tool stores a file, which its mode then makes a link.
    home.Write("tree/file", "content");
    home.Write("tree/long", std::string("file", 5) + std::string(70'000, 'x'));
    for (const char* options : {"", "-0", "-fz", "-0 -fz"}) {
        Testing::Shell(
            Str::Format("cd %s && rm -f ../made.zip && zip -q ../made.zip file long %s", home.Path("tree"), options));
        std::string zip = home.Read("made.zip");
        constexpr size_t ENTRY_ATTRIBUTES = 38;
        const uint32_t linkMode = uint32_t(S_IFLNK | 0777) << 16;
        std::memcpy(&zip[zip.rfind("PK\1\2") + ENTRY_ATTRIBUTES], &linkMode, sizeof(linkMode));
        ASSERT_FALSE(Mount(zip)) << options;
        EXPECT_EQ(ReadFile("long"), "content") << options;
    }
}

TEST_F(Zip, WhatIsNoWholeArchiveDoesNotLoad) {
    std::string zip = ZipOf("x", Numbers(100));
    std::string claimsTwo = zip;
    claimsTwo[zip.size() - 14] = claimsTwo[zip.size() - 12] = 2;
    for (const std::string& bad : {std::string(), Numbers(100), Content::Pak().Zip(), zip.substr(0, zip.size() / 2),
                                   zip.substr(0, zip.size() - 8), claimsTwo}) {
        std::error_code err = Mount(bad);
        EXPECT_EQ(err.message(), "Bad zip file") << bad.size();
        EXPECT_STREQ(err.category().name(), "unzip");
    }
}

TEST_F(Zip, ALyingMemberIsAnErrorAndCostsNoMemory) {
    LiftSizeBound();
    std::string deflated = ZipOf("x", Numbers(1000));
    std::string stored = ZipOf("x", "short");
    // Members read in several pieces: a CRC that is wrong, and a byte of a later piece that is.
    std::string storedLarge = ZipOf("x", Noise(300'000));
    storedLarge[30 + 1 + 290'000] ^= 1; // Past the local header and the name
    const std::pair<std::string, const char*> cases[] = {
        {Lie(deflated, CRC, 1), "CRC error"},
        {Lie(ZipOf("x", ""), CRC, 1), "CRC error"},
        {Lie(ZipOf("x", Numbers(100'000)), CRC, 1), "CRC error"},
        {storedLarge, "CRC error"},
        {Lie(deflated, SIZE, 100), "CRC error"},
        {Lie(deflated, SIZE, 0xf0000000), "Bad zip file"},
        {Lie(deflated, PACKED_SIZE, 100), "Unknown error"},
        {Lie(stored, SIZE, 6), "Bad zip file"},
        {Lie(Lie(stored, SIZE, 0xf0000000), PACKED_SIZE, 0xf0000000), "Bad zip file"},
        {Lie(stored, METHOD, 12), "Bad zip file"},
        {Lie(stored, FLAGS, 1), "Bad zip file"},
        // Data that would run into the central directory, though not past the end of the file.
        {Lie(Lie(stored, SIZE, 20), PACKED_SIZE, 20), "Bad zip file"},
    };
    auto peakKiB = [] {
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    long before = peakKiB();
    for (const auto& [zip, message] : cases) {
        ASSERT_FALSE(Mount(zip));
        errno = ENOENT;
        EXPECT_EQ(ReadError("x").message(), message);
        EXPECT_EQ(ErrorText([] { ReadFile("x"); }), message);
    }
    EXPECT_LT(peakKiB() - before, 100 * 1024);

    for (const char* list : {"DEPS", "DELETED"})
        EXPECT_EQ(Mount(Lie(ZipOf(list, "\n"), CRC, 1)).message(), "CRC error");
}

TEST_F(Zip, AZip64MemberIsCheckedLikeAnyOther) {
    const std::string content = Numbers(1000);
    home.Write("one/x", content);
    Testing::Shell(Str::Format("cd %s && zip -q -fz ../z64.zip x", home.Path("one")));
    const std::string zip = home.Read("z64.zip");
    // The size that counts is in the zip64 field among the extra fields of the member's central directory entry.
    constexpr size_t ENTRY_SIZE = 46;
    const size_t sizeField = zip.find(std::string("\1\0\x08\0", 4), zip.rfind("PK\1\2") + ENTRY_SIZE) + 4;
    auto withSize = [&](uint64_t size) {
        std::string changed = zip;
        std::memcpy(&changed[sizeField], &size, sizeof(size));
        return changed;
    };
    ASSERT_FALSE(Mount(zip));
    EXPECT_EQ(ReadFile("x"), content);

    LiftSizeBound();
    const std::pair<std::string, const char*> lies[] = {
        {Lie(zip, CRC, 1), "CRC error"},
        {withSize(content.size() - 1), "Bad zip file"},
        {withSize(content.size() + 1), "Bad zip file"},
        {withSize(uint64_t(1) << 40), "Bad zip file"},
        // Past any bound that can be set.
        {withSize(UINT64_MAX), "File too large"},
    };
    for (const auto& [lie, message] : lies) {
        ASSERT_FALSE(Mount(lie));
        EXPECT_EQ(ReadError("x").message(), message);
    }

    // A zip64 field cut short leaves the sizes unknown.
    std::string cut = zip;
    cut[sizeField - 2] = 4;
    EXPECT_EQ(Mount(cut).message(), "Bad zip file");
}

/// Inserts extra fields after the name of the last member's local header or central directory entry, fixing the
/// sizes and offsets that the insertion moves.
std::string WithExtra(std::string zip, bool local, std::string_view extra) {
    const auto field = [&](size_t at, int bytes) -> uint32_t {
        uint32_t value = 0;
        std::memcpy(&value, &zip[at], bytes);
        return value;
    };
    const auto add = [&](size_t at, int bytes, size_t count) {
        const uint32_t value = field(at, bytes) + static_cast<uint32_t>(count);
        std::memcpy(&zip[at], &value, bytes);
    };
    const size_t entry = zip.rfind("PK\1\2"), end = zip.rfind("PK\5\6");
    if (local) {
        const size_t header = field(entry + 42, 4);
        add(header + 28, 2, extra.size());
        add(end + 16, 4, extra.size());
        zip.insert(header + 30 + field(header + 26, 2), extra);
    } else {
        add(entry + 30, 2, extra.size());
        add(end + 12, 4, extra.size());
        zip.insert(entry + 46 + field(entry + 28, 2), extra);
    }
    return zip;
}

TEST_F(Zip, ExtraFieldsAreReadWhereverTheyLead) {
    Content::Pak pak;
    pak.Add("a", "first");
    pak.Add("x", Numbers(1000));
    const std::string zip = pak.Zip();
    // The entry's local-header offset left to its zip64 field, which then holds nothing else.
    const auto offsetIn64 = [](std::string changed, uint64_t off = 0) {
        const size_t entry = changed.rfind("PK\1\2");
        uint64_t header = 0;
        std::memcpy(&header, &changed[entry + 42], 4);
        EXPECT_NE(header, 0u) << "the member must not be the first, so that a wrong offset shows";
        std::memset(&changed[entry + 42], 0xff, 4);
        header += off;
        std::string field("\1\0\x08\0", 4);
        field.append(reinterpret_cast<const char*>(&header), sizeof(header));
        return WithExtra(changed, false, field);
    };
    const auto filler = [](uint16_t size) {
        std::string field("\xfe\xca", 2);
        field.append(reinterpret_cast<const char*>(&size), 2);
        return field + std::string(size, '.');
    };
    // A local extra field of any length is skipped, however far past what a first read takes.
    const std::string cases[] = {
        offsetIn64(zip),
        WithExtra(zip, true, filler(61)),
        WithExtra(zip, true, filler(65535 - 4)),
        offsetIn64(WithExtra(zip, true, filler(1000))),
    };
    for (const std::string& changed : cases) {
        ASSERT_FALSE(Mount(changed)) << changed.size();
        EXPECT_EQ(ReadFile("x"), Numbers(1000)) << changed.size();
        EXPECT_EQ(ReadFile("a"), "first") << changed.size();
    }
    // An offset in the zip64 field that is no local header is refused.
    ASSERT_FALSE(Mount(offsetIn64(zip, 1)));
    EXPECT_EQ(ReadError("x").message(), "Bad zip file");
    // A local extra field that runs past the member's data is refused.
    std::string cut = WithExtra(zip, true, filler(1000));
    const uint16_t tooLong = 65535;
    std::memcpy(&cut[std::string_view(cut).rfind("PK\3\4") + 28], &tooLong, 2);
    ASSERT_FALSE(Mount(cut));
    EXPECT_EQ(ReadError("x").message(), "Bad zip file");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers' allocators end the process where memory runs out, instead of throwing.
TEST_F(Zip, AReadThatGetsNoMemoryFailsAlone) {
    Content::Pak pak;
    pak.Add("large", std::string(64 << 20, 'x'));
    pak.Add("small", "content");
    ASSERT_FALSE(Mount(pak.Zip()));
    Testing::InOwnProcess([&] {
        // Room for a few MiB more than the process holds now.
        std::ifstream statm("/proc/self/statm");
        uint64_t pages = 0;
        statm >> pages;
        const rlim_t bytes = pages * sysconf(_SC_PAGESIZE) + (16 << 20);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
        std::error_code err;
        ReadFile("large", err);
        EXPECT_EQ(err, std::errc::not_enough_memory);
        EXPECT_EQ(ReadFile("small"), "content");
        EXPECT_EQ(
            log.Count("Failed to read 'large' from pak '" + home.Path("pkg/a_1.tvx") + "': Cannot allocate memory"), 1);
    });
}
#endif

TEST_F(Zip, OnlyAFailedReadIsReportedAsOne) {
    ASSERT_FALSE(Mount(ZipOf("x", Numbers(1000))));
    int fd = PakPath::loadedPaks[0].fd;
    int saved = dup(fd);
    std::FILE* writeOnly = std::fopen("/dev/null", "w");
    dup2(fileno(writeOnly), fd);
    EXPECT_EQ(ReadError("x"), std::errc::bad_file_descriptor);
    std::fclose(writeOnly);

    dup2(saved, fd);
    close(saved);
    EXPECT_EQ(ReadFile("x"), Numbers(1000));
    ASSERT_EQ(truncate(home.Path("pkg/a_1.tvx").c_str(), 100), 0);
    EXPECT_EQ(ReadError("x").category(), zip_category());
}

} // namespace

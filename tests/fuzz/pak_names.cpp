// Pak names and versions, a server's pak list, and the lists by which a pak names others.

#include "common/command_args.h"
#include "common/scope_exit.h"
#include "engine/filesystem/pak_dependencies.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_sets.h"
#include "fuzz/harness/fuzz.h"
#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"

namespace {

// A name that parses must survive being written out and parsed again. Text that is no pak name is
// passed over.
void CheckRoundTrip(std::string_view fileName) {
    std::optional<FS::PakName> pak = FS::ParsePakName(fileName);
    if (!pak)
        return;
    std::optional<FS::PakName> again = FS::ParsePakName(FS::MakePakName(pak->name, pak->version, pak->checksum));
    Fuzz::Check(again && again->name == pak->name && again->version == pak->version);
    // A legacy pak is excused from keeping its checksum.
    Fuzz::Check(pak->IsLegacy() || again->checksum == pak->checksum);
}

/// Sorting relies on this.
void CheckOrder(std::string_view a, std::string_view b, std::string_view c) {
    // Swapping the arguments must turn the sign round, and the order must carry over: if a <= b
    // and b <= c, then a <= c.
    Fuzz::Check((FS::VersionCmp(a, b) < 0) == (FS::VersionCmp(b, a) > 0));
    if (FS::VersionCmp(a, b) <= 0 && FS::VersionCmp(b, c) <= 0)
        Fuzz::Check(FS::VersionCmp(a, c) <= 0);
}

// Gives the lookups something to find: dev depends on base, and old has an empty version.
struct InstalledPaks : Testing::TestFileSystem {
    InstalledPaks() {
        AddPak("base_1.tvx", {{"a", "a"}});
        AddPak("dev_1.tvxdir/", {{"DEPS", "base"}});
        AddPak("old_.tvx", {{"b", "b"}});
    }
};

} // namespace

void Fuzz::Run(ByteSpan input) {
    Testing::DiscardLog();
    static const InstalledPaks installed;
    // Unloads the paks however the run ends, also by an exception, so the next input starts with
    // none loaded.
    ScopeExit unload(FS::PakPath::ClearPaks);

    std::string_view text = AsText(input);
    Cmd::Args words(text);
    CheckRoundTrip(text);
    for (const std::string& word : words)
        CheckRoundTrip(word);
    CheckOrder(words.Argv(0), words.Argv(1), words.Argv(2));

    std::error_code ignored;
    // The same text serves as a deletion list and then as a dependency list. A failure of the
    // second is accepted, so its error is ignored.
    FS::PakPath::ApplyDeletions({}, text);
    FS::ReportOutcome(ignored, [&] { FS::PakPath::LoadDependencies({}, text, "maps/"); });

    // The length picks the mode, so no byte of the text is spent on it: the last seed has 11
    // characters and is not a demo.
    bool isDemo = text.size() % 2 == 0;
    // Success must mean exactly that no pak was noted as missing.
    Check(FS_LoadServerPaks(text, isDemo) == fs_missingPaks.empty());
}

std::vector<Bytes> Fuzz::Seeds() {
    return {
        ToBytes(FS::MakePakName("base", "1", 0x1234abcd) + " " + FS::MakePakName("old", "") + " dev_1.tvx "),
        ToBytes("maps/a_1.0~rc1.tvxdir/ b.pk3dir/"),
        ToBytes("1.01a 1.1+b 1.10~"),
        ToBytes("dev 1\nbase\n"),
    };
}

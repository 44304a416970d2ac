/*
 * Finds the paks on disk and picks among them by name, version and checksum. RefreshPaks walks the
 * folders, parses the names and sorts both lists with ComesBefore. The lookups depend on that
 * order: ForEachVersion finds the end of a name's run by binary search and walks back from the
 * most preferred pak. Lookups for the user try the prefixes and see only availablePaks, while
 * FindPakCandidates takes the name as it stands and reads downloadedPaks as well. The results
 * point into these lists.
 */
#include "engine/filesystem/pak_search.h"

#include <algorithm>
#include <filesystem>

#include "common/command_args.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"
#include "engine/filesystem/settings.h"

namespace FS {

std::vector<std::string> pakPaths;
std::string downloadedPakPath;
std::vector<PakInfo> availablePaks;
std::vector<PakInfo> downloadedPaks;

namespace {

void AddPak(std::vector<PakInfo>& paks, pakType_t type, const std::string& relativePath, const std::string& basePath) {
    std::string path = Path::Build(basePath, relativePath);
    std::optional<PakName> name = ParsePakName(relativePath);
    // A folder with a checksum in its name is refused, since none is computed for a folder that
    // could be held against it.
    if (!name || (type == PAK_DIR && name->checksum)) {
        fsLogs.Warn("Invalid pak name: '%s'", path);
        return;
    }
    if (type == PAK_DIR)
        fsLogs.Verbose(name->IsLegacy() ? "Found legacy pakdir: '%s'..." : "Found pakdir: '%s'...", path);
    else
        fsLogs.Verbose(name->IsLegacy() ? "Found legacy pak: '%s'..." : "Found pak: '%s'...", path);
    paks.push_back({std::move(*name), type, std::move(path)});
}

/// Whether a folder is the one that downloads go to, however either path is spelled (through a link, say).
bool IsDownloadFolder(const std::string& folder) {
    std::error_code err;
    // When the paths cannot be compared, as when the download folder does not exist yet, this is
    // false and the folder is searched like any other.
    return !downloadedPakPath.empty() && std::filesystem::equivalent(folder, downloadedPakPath, err);
}

void FindPaksInPath(std::vector<PakInfo>& paks, const std::string& basePath, const std::string& subPath) {
    bool legacy = fs_legacypaks.Get();
    std::error_code ignored;
    // The error is dropped, so that a folder that cannot be listed does not stop the search of the
    // others.
    for (const std::string& entry : RawPath::ListFiles(Path::Build(basePath, subPath), ignored)) {
        std::string relativePath = Path::Build(subPath, entry);
        // The order of these tests matters. A pakdir ends in '/' too, and must be taken as a pak
        // before the test for plain folders, which would search inside it.
        if (entry.ends_with(PAK_ZIP_EXT) || (legacy && entry.ends_with(LEGACY_PAK_ZIP_EXT)))
            AddPak(paks, PAK_ZIP, relativePath, basePath);
        else if (entry.ends_with(PAK_DIR_EXT) || (legacy && entry.ends_with(LEGACY_PAK_DIR_EXT)))
            AddPak(paks, PAK_DIR, relativePath, basePath);
        else if (entry.ends_with('/') && !IsDownloadFolder(Path::Build(basePath, relativePath)))
            FindPaksInPath(paks, basePath, relativePath);
        else if (!entry.ends_with('/'))
            fsLogs.Verbose("Ignoring file: %s", entry);
    }
}

/// Within a name the preferred pak comes last: the newest, then one without a checksum, then an archive.
bool ComesBefore(const PakInfo& a, const PakInfo& b) {
    if (a.name != b.name)
        return a.name < b.name;
    // Versions that compare equal can still differ in their text, such as "1.0" and "1.00"; those
    // go on to the tests below.
    if (int order = VersionCmp(a.version, b.version))
        return order < 0;
    // An empty optional is less than any value, so '>' puts the paks with a checksum first and
    // those without one last. Between two checksums the larger comes first, which only fixes an
    // order.
    if (a.checksum != b.checksum)
        return a.checksum > b.checksum;
    return a.type == PAK_DIR && b.type == PAK_ZIP;
}

/// Calls `visit` with each pak of exactly this name, from the most preferred on, until it returns true.
void ForEachVersion(const std::vector<PakInfo>& paks, std::string_view name, auto visit) {
    // Needs the list sorted by name. With the names a, b, b, c and a search for b, `next` is at c,
    // and the reverse iterator made from it starts at the second b. For a name that is not there,
    // the loop ends before its first visit.
    auto next = std::partition_point(paks.begin(), paks.end(), [&](const PakInfo& pak) { return pak.name <= name; });
    for (auto pak = std::reverse_iterator(next); pak != paks.rend() && pak->name == name; ++pak) {
        if (visit(*pak))
            return;
    }
}

/// The most preferred pak of exactly this name that passes the test.
const PakInfo* FindPakNoPrefix(std::string_view name, auto test, const std::vector<PakInfo>& paks = availablePaks) {
    const PakInfo* found = nullptr;
    ForEachVersion(paks, name, [&](const PakInfo& pak) {
        if (test(pak))
            found = &pak;
        // True ends the walk, so the first pak that passes is also the most preferred one.
        return found != nullptr;
    });
    return found;
}

const PakInfo* FindPakWithPrefixes(std::string_view name, auto test) {
    // The prefixes are tried in the order of the setting, and a match under one of them wins even
    // over a newer pak without a prefix.
    for (const std::string& prefix : Cmd::Args(fs_pakprefixes.Get())) {
        if (const PakInfo* pak = FindPakNoPrefix(Path::Build(prefix, name), test))
            return pak;
    }
    return FindPakNoPrefix(name, test);
}

} // namespace

void RefreshPaks() {
    availablePaks.clear();
    for (const std::string& path : pakPaths)
        FindPaksInPath(availablePaks, path, "");
    // A stable sort leaves paks that compare equal in the order found, so the one from the later
    // folder of pakPaths ends up last, where it is preferred.
    std::stable_sort(availablePaks.begin(), availablePaks.end(), ComesBefore);

    downloadedPaks.clear();
    if (!downloadedPakPath.empty())
        FindPaksInPath(downloadedPaks, downloadedPakPath, "");
    std::stable_sort(downloadedPaks.begin(), downloadedPaks.end(), ComesBefore);
}

std::vector<const PakInfo*> FindPaks(std::string_view name) {
    std::vector<const PakInfo*> found;
    const auto addAll = [&](std::string_view fullName) {
        // False keeps the walk going through the older versions, which FS_LoadPak falls back on
        // when a newer one does not load.
        ForEachVersion(availablePaks, fullName, [&](const PakInfo& pak) {
            found.push_back(&pak);
            return false;
        });
    };
    for (const std::string& prefix : Cmd::Args(fs_pakprefixes.Get()))
        addAll(Path::Build(prefix, name));
    addAll(name);
    return found;
}

const PakInfo* FindPak(std::string_view name) {
    return FindPakWithPrefixes(name, [](const PakInfo&) { return true; });
}

const PakInfo* FindPak(std::string_view name, std::string_view version) {
    return FindPakWithPrefixes(name, [&](const PakInfo& pak) { return pak.version == version; });
}

std::vector<const PakInfo*> FindPakCandidates(std::string_view name, std::string_view version,
                                              std::optional<uint32_t> checksum) {
    std::vector<const PakInfo*> found;
    const auto addFrom = [&](const std::vector<PakInfo>& paks, auto test) {
        ForEachVersion(paks, name, [&](const PakInfo& pak) {
            if (test(pak))
                found.push_back(&pak);
            return false;
        });
    };
    // On this path `version` is not looked at: only archives without a version of their own
    // qualify.
    if (!checksum) {
        const auto test = [](const PakInfo& pak) { return pak.type == PAK_ZIP && pak.IsLegacy(); };
        addFrom(availablePaks, test);
        addFrom(downloadedPaks, test);
        return found;
    }
    // Two rounds over both lists: for the checksum 0a1b2c3d, first the files that carry it in
    // their names, then those that carry none. A file that carries a different one is left out.
    for (const std::optional<uint32_t> inFileName : {checksum, std::optional<uint32_t>()}) {
        const auto test = [&](const PakInfo& pak) {
            // The version must match as text, so "1.0" does not find "1.00", though VersionCmp
            // calls them equal. Folders are left out, having no checksum to test.
            return pak.type == PAK_ZIP && pak.version == version && pak.checksum == inFileName;
        };
        addFrom(availablePaks, test);
        addFrom(downloadedPaks, test);
    }
    return found;
}

const PakInfo* FindPak(std::string_view name, std::string_view version, uint32_t checksum) {
    // Gives the first candidate on the word of its file name, without opening it. Whoever needs
    // the right content has to try the whole list with the expected checksum.
    const std::vector<const PakInfo*> found = FindPakCandidates(name, version, checksum);
    return found.empty() ? nullptr : found.front();
}

const PakInfo* FindLegacyPak(std::string_view name) {
    const std::vector<const PakInfo*> found = FindPakCandidates(name, "", std::nullopt);
    return found.empty() ? nullptr : found.front();
}

} // namespace FS

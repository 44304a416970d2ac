/*
 * Loads the base pak, the extra paks and the paks that a server lists, and writes the list of what
 * is loaded. The loads go through InternalLoadPak. Where another file may stand in, the size of
 * loadedPaks is noted first, so that WithdrawLoads can take back what a failed attempt added. The
 * order of the calls counts, as the first pak to provide a file keeps it, and ClearPaks is not
 * called here, so paks loaded earlier keep their precedence. FS_LoadedPaks writes references in
 * the form that FS_LoadServerPaks parses.
 */
#include "engine/filesystem/pak_sets.h"

#include "common/command_args.h"
#include "common/errors.h"
#include "common/product.h"
#include "engine/core/cvar.h"
#include "engine/core/log.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_search.h"

// Filled by FS_LoadServerPaks in the order of the server's list, and valid until its next call,
// which clears it first.
std::vector<missingPak_t> fs_missingPaks;

namespace {

constexpr std::string_view DEFAULT_BASE_PAK = PRODUCT_NAME_LOWER;
constexpr size_t MAX_PAK_LIST_LENGTH = 8191;

Cvar::Cvar<std::string> fs_basepak("fs_basepak", "base pak to load", Cvar::NONE, std::string(DEFAULT_BASE_PAK));
Cvar::Cvar<std::string> fs_extrapaks("fs_extrapaks", "space-seperated list of paks to load in addition to the base pak",
                                     Cvar::NONE, "");
Cvar::Cvar<bool> allowRemotePakDir("client.allowRemotePakDir",
                                   "Connect to servers that load game data from directories", Cvar::TEMPORARY, false);

/// One that is absent is fatal; one whose every version fails to load has been warned of, and stops nothing.
void LoadExtraPaks(std::string_view failureFormat) {
    for (const std::string& name : Cmd::Args(fs_extrapaks.Get())) {
        // FS_LoadPak returns false in both cases, so the second search tells an absent pak from
        // one whose versions all failed.
        if (!FS_LoadPak(name) && FS::FindPaks(name).empty())
            Sys::Error(failureFormat, name);
    }
}

/// Without its dependencies, which the server lists itself. Each file that may be it is tried in turn, and one that
/// fails leaves nothing readable behind; when none passes, the archive is fetched anew.
void LoadServerArchive(const FS::PakName& wanted) {
    for (const FS::PakInfo* pak : FS::FindPakCandidates(wanted.name, wanted.version, wanted.checksum)) {
        const size_t first = FS::PakPath::loadedPaks.size();
        std::error_code err;
        // The expected checksum makes a file with the right name but other content fail here, and
        // the loop goes on to the next candidate.
        FS::PakPath::InternalLoadPak(*pak, wanted.checksum, "", false, err);
        if (!err)
            return;
        FS::PakPath::WithdrawLoads(first);
    }
    // A legacy reference carries no checksum, and is recorded with 0.
    fs_missingPaks.push_back({wanted.name, wanted.version, wanted.checksum.value_or(0)});
}

/// The server runs from a folder, which can be neither verified nor downloaded.
void LoadServerFolder(const FS::PakName& wanted, bool isDemo) {
    if (!allowRemotePakDir.Get() && !isDemo) {
        Sys::Drop(
            "The server is configured to load game data from a directory which makes it incompatible with "
            "remote clients.");
    }
    // The lookup does not test the type, so an archive of that version serves as well as a folder.
    const FS::PakInfo* pak = FS::FindPak(wanted.name, wanted.version);
    // This relies on Sys::Drop not returning, as `pak` is dereferenced below.
    if (!pak)
        Sys::Drop("Pak %s version %s not found", wanted.name, wanted.version);
    try {
        FS::PakPath::InternalLoadPak(*pak, std::nullopt, "", false);
    } catch (const std::system_error& error) {
        Sys::Drop("Failed to load pak %s version %s: %s", wanted.name, wanted.version, error.what());
    }
}

} // namespace

bool FS_LoadPak(std::string_view name) {
    // These point into availablePaks, so nothing in the loop may call RefreshPaks or ClearPaks.
    const std::vector<const FS::PakInfo*> versions = FS::FindPaks(name);
    if (versions.empty()) {
        Log::Warn("Pak not found: '%s'", name);
        return false;
    }
    // A file that does not load, such as half a copy, leaves no trace, and the next version stands in.
    for (const FS::PakInfo* pak : versions) {
        const size_t first = FS::PakPath::loadedPaks.size();
        try {
            FS::PakPath::InternalLoadPak(*pak, std::nullopt, "", true);
            return true;
        } catch (const std::system_error& error) {
            FS::PakPath::WithdrawLoads(first);
            // Only when the last version fails is the pak itself given up; before that, the
            // warning names the one file that is skipped.
            if (pak == versions.back())
                Log::Warn("Failed to load pak '%s': %s", name, error.what());
            else
                Log::Warn("Skipping pak '%s', which failed to load: %s", pak->path, error.what());
        }
    }
    return false;
}

void FS_LoadBasePak() {
    // The extra paks go first, so that their files take precedence over those of the base pak.
    LoadExtraPaks("Could not load extra pak '%s'");
    if (FS_LoadPak(fs_basepak.Get()))
        return;
    // When the setting already names the default, a second try would only repeat the first, and
    // the error follows at once.
    if (fs_basepak.Get() != DEFAULT_BASE_PAK) {
        Log::Notice("Could not load base pak '%s', falling back to default: '%s'", fs_basepak.Get(), DEFAULT_BASE_PAK);
        if (FS_LoadPak(DEFAULT_BASE_PAK))
            return;
    }
    Sys::Error("Could not load default base pak '%s'", DEFAULT_BASE_PAK);
}

bool FS_LoadServerPaks(std::string_view paks, bool isDemo) {
    fs_missingPaks.clear();
    for (const std::string& reference : Cmd::Args(paks)) {
        std::optional<FS::PakName> wanted = FS::ParsePakName(reference);
        if (!wanted)
            Sys::Drop("Invalid pak reference from server: %s", reference);
        // The form of the reference tells what the server runs: "a_1.0_0a1b2c3d.tvx" and "a.pk3"
        // mean archives, while "a_1.0.tvx" means a folder.
        if (wanted->checksum || wanted->IsLegacy())
            LoadServerArchive(*wanted);
        else
            LoadServerFolder(*wanted, isDemo);
    }
    // These come after the listed paks, unlike in FS_LoadBasePak, so they add files but do not
    // replace any that the demo's paks provide.
    if (isDemo)
        LoadExtraPaks("Could not load extra pak '%s'\n");
    // False means that fs_missingPaks names something to fetch; the paks that did load stay
    // loaded.
    return fs_missingPaks.empty();
}

std::string FS_LoadedPaks() {
    std::string list;
    for (const FS::LoadedPakInfo& pak : FS::PakPath::loadedPaks) {
        // A failed or partial load does not provide the whole pak, so a reference to it would
        // promise files that are not in use here.
        if (pak.failed || !pak.pathPrefix.empty())
            continue;
        if (!list.empty())
            list += ' ';
        // This is the computed checksum, not the one in the file name. A folder has none and comes
        // out as "a_1.0.tvx", which FS_LoadServerPaks takes for a folder.
        list += FS::MakePakName(pak.name, pak.version, pak.realChecksum);
    }
    // A list of 8191 characters still passes. A longer one is an error rather than being cut,
    // which would drop paks or break a reference in two.
    if (list.size() > MAX_PAK_LIST_LENGTH)
        Sys::Error("G_strcat: already overflowed");
    return list;
}

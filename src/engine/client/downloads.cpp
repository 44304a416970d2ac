#include "engine/client/downloads.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "common/command_args.h"
#include "common/cvar_flags.h"
#include "common/errors.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/download_record.h"
#include "engine/client/http_download.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/filesystem/handles.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_name.h"
#include "engine/filesystem/pak_search.h"
#include "engine/filesystem/pak_sets.h"
#include "engine/filesystem/path.h"

DownloadHooks downloadHooks;

const Log::Logger downloadLogger("client.pakDownload", "", Log::Level::NOTICE);

Cvar::Cvar<int> cl_downloadCount("cl_downloadCount", "bytes of a file downloaded", Cvar::NONE, 0);
Cvar::Range<Cvar::Cvar<int>> cl_downloadTimeout("cl_downloadTimeout",
                                                "seconds without progress after which a download is given up",
                                                Cvar::NONE, 30, 1, INT32_MAX);

namespace {

cvar_t* const cl_allowDownload = Cvar_Get("cl_allowDownload", "1", Cvar::NONE);
/// What the menu shows of the pak being fetched: the server's name for it or its address, its size, and when it was
/// asked for (cls.realtime).
cvar_t* const cl_downloadName = Cvar_Get("cl_downloadName", "", Cvar::TEMPORARY);
cvar_t* const cl_downloadSize = Cvar_Get("cl_downloadSize", "0", Cvar::TEMPORARY);
cvar_t* const cl_downloadTime = Cvar_Get("cl_downloadTime", "0", Cvar::TEMPORARY);

constexpr size_t MAX_DOWNLOAD_NAME = 255;
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
/// What a site may send of a pak whose size the server could not give: as much as a zip's own sizes can describe.
constexpr int64_t MAX_UNDECLARED_SIZE = UINT32_MAX;
/// So that the server sees the acknowledgement of the last block though one is lost.
constexpr int END_OF_FILE_PACKETS = 2;

/// One pak to fetch: its file name with checksum, which the server knows it by, and where it goes in the home path.
struct PakDownload {
    std::string remote;
    std::string local;
    /// None for a legacy pak, which is never checked.
    std::optional<uint32_t> checksum = {};
};

/// Paks keyed by their remote name, with no more than the room that a text of "@name" for each would have.
class PakList {
public:
    const PakDownload* Find(std::string_view remote) const {
        for (const PakDownload& pak : paks_) {
            if (pak.remote == remote)
                return &pak;
        }
        return nullptr;
    }
    /// False, and nothing added, when it is full.
    bool Add(PakDownload pak) {
        if (length_ + pak.remote.size() + 1 >= ROOM)
            return false;
        length_ += pak.remote.size() + 1;
        paks_.push_back(std::move(pak));
        return true;
    }
    std::string Text() const {
        std::string text;
        for (const PakDownload& pak : paks_)
            text += "@" + pak.remote;
        return text;
    }
    void Clear() { *this = PakList(); }

private:
    static constexpr size_t ROOM = 1024;
    std::vector<PakDownload> paks_;
    size_t length_ = 0;
};

struct DownloadState {
    std::deque<PakDownload> list;
    /// The pak being fetched, by the server's name for it.
    std::string remoteName;
    /// Where it goes; its address instead while it comes over HTTP, with the place kept in finalName.
    std::string downloadName;
    std::string finalName;
    /// Where it is written until it is whole. Set while a pak is fetched.
    std::string tempName;
    /// Fetched over HTTP since the last game state, and those of them that came wrong in this connection.
    PakList redirected;
    PakList badChecksums;
    /// Paks of this connection that could not be written or moved into place: asking again would only repeat that.
    std::vector<std::string> unstored;
    bool downloadedSomething = false;
    bool http = false;
    bool httpAborting = false;
    bool abortLogged = false;
    /// What the pak being fetched must be: its checksum, and its size once the server has said it.
    std::optional<uint32_t> checksum;
    std::optional<int64_t> declaredSize;
    /// cls.realtime when the download last moved on.
    int lastProgress = 0;
    /// An in-band download, from its first block on.
    FS::File file;
    int expectedBlock = 0;
    int count = 0;
};

DownloadState dl;

std::string ListText() {
    std::string text;
    for (const PakDownload& pak : dl.list)
        text += "@" + pak.remote + "@" + pak.local;
    return text;
}

void CloseFile() {
    std::error_code ignored;
    if (dl.file)
        dl.file.Close(ignored);
    dl.file = FS::File();
}

/// Deletes what has come of the pak being fetched, which will not take its name.
void DeleteTemporary() {
    CloseFile();
    std::error_code ignored;
    if (!dl.tempName.empty() && FS::HomePath::FileExists(dl.tempName))
        FS::HomePath::DeleteFile(dl.tempName, ignored);
}

/// Why the file that has come is not the pak that the server named; empty if it is.
std::string Unlike(const std::string& file) {
    std::error_code err;
    const FS::File opened = FS::HomePath::OpenMode(file, FS::MODE_READ, err);
    const int64_t length = err ? 0 : opened.Length(err);
    if (err)
        return err.message();
    if (dl.declaredSize && length != *dl.declaredSize)
        return Str::Format("%d bytes instead of %d", length, *dl.declaredSize);
    if (!dl.checksum)
        return "";
    try {
        const uint32_t checksum = FS::PakPath::ArchiveChecksum(FS::Path::Build(FS::homePath, file));
        return checksum == *dl.checksum ? "" : Str::Format("its checksum is %08x", checksum);
    } catch (const std::system_error& error) {
        return error.what();
    }
}

/// Refuses the pak being fetched in-band: the server sends what it has, so asking again would bring the same.
[[noreturn]] void RefuseInBand(std::string_view reason) {
    DeleteTemporary();
    Sys::Drop("Refused the download of %s: %s", dl.remoteName, reason);
}

void ClearNames() {
    CloseFile();
    dl.remoteName.clear();
    dl.downloadName.clear();
    dl.finalName.clear();
    dl.tempName.clear();
}

/// A pak that came over HTTP but does not load is deleted, and will not be taken from a web site again.
void DeletePaksWithBadChecksum() {
    for (const missingPak_t& missing : fs_missingPaks) {
        const std::string remote = FS::MakePakName(missing.name, missing.version, missing.checksum);
        const PakDownload* fetched = dl.redirected.Find(remote);
        if (!fetched)
            continue;
        Log::Warn(
            "file %s obtained through download redirect has wrong checksum\tthis likely means the server "
            "configuration is broken",
            remote);
        if (!dl.badChecksums.Add(*fetched)) {
            Log::Warn("badChecksumList overflowed (%s)", dl.badChecksums.Text());
            continue;
        }
        downloadLogger.Debug("bad checksums: %s", dl.badChecksums.Text());
        std::error_code err;
        if (FS::HomePath::FileExists(fetched->local))
            FS::HomePath::DeleteFile(fetched->local, err);
        if (err)
            Sys::Drop("FS_DeletePaksWithBadChecksum: couldn't delete %s: %s", fetched->local, err.message());
    }
}

/// The names come from the server, so each must stay a file of the folder for downloaded paks.
void BuildDownloadList() {
    dl.list.clear();
    for (const missingPak_t& missing : fs_missingPaks) {
        const std::string folder = std::string(FS::DOWNLOADED_PAKS_FOLDER) + '/';
        PakDownload pak{.remote = FS::MakePakName(missing.name, missing.version, missing.checksum),
                        .local = folder + FS::MakePakName(missing.name, missing.version)};
        if (!missing.version.empty())
            pak.checksum = missing.checksum;
        // A pak of that name is there but is not the one that the server has: keep it.
        if (FS::HomePath::FileExists(pak.local))
            pak.local = folder + pak.remote;
        if (!FS::Path::IsValid(pak.remote, false) || !FS::Path::IsValid(pak.local, false) ||
            pak.local.size() + TEMPORARY_SUFFIX.size() > MAX_DOWNLOAD_NAME)
            Sys::Drop("Invalid pak name from server: %s", pak.remote);
        if (std::ranges::find(dl.unstored, pak.remote) != dl.unstored.end())
            Sys::Drop("Could not store %s in the home path", pak.remote);
        dl.list.push_back(std::move(pak));
    }
    downloadLogger.Debug("Need paks: '%s'", ListText());
}

/// Moves a pak that has come whole to its place.
void Store(const std::string& from, const std::string& to) {
    if (FS_SV_Rename(from, to))
        return;
    dl.unstored.push_back(dl.remoteName);
    std::error_code ignored;
    FS::HomePath::DeleteFile(from, ignored);
}

/// After downloads the paks are loaded again and the server sends a new game state, which starts the phase anew.
void DownloadsComplete() {
    if (!dl.downloadedSomething)
        return downloadHooks.complete();
    dl.downloadedSomething = false;
    downloadLogger.Debug("Downloaded something, reload the paks");
    const std::string paks = Cvar::GetValue("sv_paks");
    downloadLogger.Debug(" The paks to load are '%s'", paks);
    FS::PakPath::ClearPaks();
    FS_LoadServerPaks(paks, clc.demoplaying);
    CL_QueueReliableCommand("donedl");
    downloadLogger.Debug("Clearing the download info");
    ClearNames();
}

/// The server then sends the pak in-band, or from its fallback site.
void FailHttp() {
    DeleteTemporary();
    CL_QueueReliableCommand("wwwdl fail");
    dl.httpAborting = true;
    dl.lastProgress = cls.realtime;
}

/// The server sends us to a web site for the pak.
void BeginRedirect(const DownloadRecord& record) {
    if (dl.http)
        return;
    dl.finalName = dl.downloadName;
    dl.downloadName = record.text.substr(0, MAX_DOWNLOAD_NAME);
    downloadLogger.Debug("Server sent us a new WWW DL '%s', size %i, prefix len %i", dl.downloadName, record.size,
                         record.basePathLength);
    Cvar_Set("cl_downloadSize", std::to_string(record.size));
    // A size that 32 bits cannot hold comes as 0.
    dl.declaredSize = record.size > 0 ? std::optional<int64_t>(record.size) : std::nullopt;
    dl.http = true;
    CL_QueueReliableCommand("wwwdl ack");
    cls.state = ConnectionState::DOWNLOADING;

    if (dl.badChecksums.Find(dl.remoteName)) {
        Log::Notice("refusing redirect to %s by server (bad checksum)", dl.downloadName);
        return FailHttp();
    }
    if (record.size < 0) {
        Log::Notice("refusing redirect to %s by server (bad size)", dl.downloadName);
        return FailHttp();
    }
    if (!DL_BeginDownload(dl.downloadName, record.basePathLength, dl.tempName,
                          dl.declaredSize.value_or(MAX_UNDECLARED_SIZE))) {
        FailHttp();
        Log::Notice("Failed to initialize download for '%s'", dl.downloadName);
    }
}

void EndOfFile() {
    downloadLogger.Debug("Received EOF, closing '%s'", dl.downloadName);
    std::error_code err;
    dl.file.Close(err);
    dl.file = FS::File();
    if (err)
        Sys::Drop("Error writing to download file: %s", err.message());
    if (const std::string reason = Unlike(dl.tempName); !reason.empty())
        RefuseInBand(reason);
    Store(dl.tempName, dl.downloadName);
    ClearNames();
    Cvar_Set("cl_downloadName", "");
    for (int i = 0; i < END_OF_FILE_PACKETS; i++)
        downloadHooks.writePacket();
    CL_NextDownload();
}

void ReceiveBlock(const DownloadRecord& record) {
    if (record.block == 0) {
        downloadLogger.Debug("Starting new direct download of size %i for '%s'", record.size, dl.downloadName);
        Cvar_Set("cl_downloadSize", std::to_string(record.size));
        if (record.size < 0)
            Sys::Drop("%s", record.text);
        if (dl.expectedBlock == 0)
            dl.declaredSize = record.size;
    }
    downloadLogger.Debug("Received block of size %i", static_cast<int>(record.chunk.size()));
    if (record.block != dl.expectedBlock) {
        downloadLogger.Debug("CL_ParseDownload: Expected block %i, got %i", dl.expectedBlock, record.block);
        return;
    }
    if (!dl.file) {
        std::error_code err;
        dl.file = FS::HomePath::OpenMode(dl.tempName, FS::MODE_WRITE, err);
        if (err) {
            Log::Warn("Could not create %s: %s", dl.tempName, err.message());
            CL_QueueReliableCommand("stopdl");
            dl.unstored.push_back(dl.remoteName);
            return CL_NextDownload();
        }
    }
    if (dl.declaredSize && dl.count + static_cast<int64_t>(record.chunk.size()) > *dl.declaredSize)
        RefuseInBand(Str::Format("more than the %d bytes that the server declared", *dl.declaredSize));
    if (!record.chunk.empty()) {
        std::error_code err;
        dl.file.Write(record.chunk.data(), record.chunk.size(), err);
        if (err)
            Sys::Drop("Error writing to download file: %s", err.message());
    }
    CL_QueueReliableCommand(Str::Format("nextdl %d", record.block));
    dl.lastProgress = cls.realtime;
    dl.expectedBlock++;
    dl.count += static_cast<int>(record.chunk.size());
    cl_downloadCount.Set(dl.count);
    if (record.chunk.empty())
        EndOfFile();
}

} // namespace

void CL_InitDownloads() {
    dl.http = dl.httpAborting = false;
    downloadLogger.Debug("Clearing the download info");
    dl.downloadedSomething = false;
    ClearNames();

    // A local server shares our paks, and the list of missing ones is from another server.
    const bool missing = !fs_missingPaks.empty() && !com_sv_running->intValue;
    if (cl_allowDownload->intValue && missing)
        DeletePaksWithBadChecksum();
    dl.redirected.Clear();
    if (cl_allowDownload->intValue && missing) {
        BuildDownloadList();
        if (!dl.list.empty()) {
            cls.state = ConnectionState::DOWNLOADING;
            return CL_NextDownload();
        }
    }
    DownloadsComplete();
}

void CL_NextDownload() {
    if (dl.list.empty())
        return DownloadsComplete();
    downloadLogger.Debug("CL_NextDownload downloadList is '%s'", ListText());
    PakDownload pak = std::move(dl.list.front());
    dl.list.pop_front();
    downloadLogger.Debug("Requesting the download of '%s', with remote name '%s'", pak.local, pak.remote);

    CloseFile();
    dl.downloadName = pak.local;
    dl.tempName = pak.local + std::string(TEMPORARY_SUFFIX);
    dl.remoteName = pak.remote;
    dl.finalName.clear();
    dl.checksum = pak.checksum;
    dl.declaredSize.reset();
    dl.lastProgress = cls.realtime;
    Cvar_Set("cl_downloadName", pak.remote);
    Cvar_Set("cl_downloadSize", "0");
    cl_downloadCount.Set(0);
    Cvar_Set("cl_downloadTime", std::to_string(cls.realtime));
    dl.expectedBlock = dl.count = 0;

    CL_QueueReliableCommand("download " + Cmd_QuoteString(pak.remote));
    dl.downloadedSomething = true;
}

void CL_ParseDownload(msg_t& msg) {
    const DownloadRecord record = CL_ReadDownloadRecord(msg);
    if (dl.tempName.empty()) {
        Log::Notice("Server sending download, but no download was requested");
        CL_QueueReliableCommand("stopdl");
        return;
    }
    // Past the end of the message the record reads as zeros; the caller drops.
    if (msg.RanOut())
        return;
    if (record.block == DOWNLOAD_REDIRECT_BLOCK)
        return BeginRedirect(record);
    ReceiveBlock(record);
}

void CL_WWWDownload() {
    if (cls.state != ConnectionState::DOWNLOADING)
        return;
    // A transfer over HTTP times out by itself.
    const int timeout = cl_downloadTimeout.Get();
    if ((!dl.http || dl.httpAborting) && !dl.tempName.empty() &&
        cls.realtime - dl.lastProgress > int64_t{timeout} * 1000) {
        DeleteTemporary();
        Sys::Drop("The download of %s made no progress for %d seconds", dl.remoteName, timeout);
    }
    if (!dl.http)
        return;
    if (dl.httpAborting) {
        if (!dl.abortLogged)
            downloadLogger.Debug("CL_WWWDownload: WWWDlAborting");
        dl.abortLogged = true;
        return;
    }
    if (dl.abortLogged) {
        downloadLogger.Debug("CL_WWWDownload: WWWDlAborting done");
        dl.abortLogged = false;
    }

    switch (DL_DownloadLoop()) {
    case DownloadStatus::RUNNING: return;
    case DownloadStatus::FAILED: Log::Notice("Download failure while getting '%s'", dl.downloadName); return FailHttp();
    case DownloadStatus::DONE: break;
    }
    downloadLogger.Debug("Finished WWW download of '%s', moving it to '%s'", dl.tempName, dl.finalName);
    CloseFile();
    if (const std::string reason = Unlike(dl.tempName); reason.empty()) {
        Store(dl.tempName, dl.finalName);
    } else {
        // The next game state names the pak still; the site is then refused for it, and the server sends it in-band.
        Log::Warn("Download of %s from '%s' refused: %s", dl.remoteName, dl.downloadName, reason);
        DeleteTemporary();
    }
    const PakDownload fetched{.remote = dl.remoteName, .local = dl.finalName};
    ClearNames();
    Cvar_Set("cl_downloadName", "");
    CL_QueueReliableCommand("wwwdl done");
    if (!dl.redirected.Add(fetched))
        Log::Warn("redirectedList overflow (%s)", dl.redirected.Text());
    dl.http = false;
    CL_NextDownload();
}

bool CL_DownloadInProgress() {
    return !dl.tempName.empty();
}

void CL_ClearDownloads() {
    DeleteTemporary();
    ClearNames();
    Cvar_Set("cl_downloadName", "");
    downloadLogger.Debug("Clearing the download info");
    dl = DownloadState();
}

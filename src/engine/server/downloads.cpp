// Paks that a client lacks: sent in numbered blocks inside its messages, or fetched by the client from an HTTP site
// that the server names.

#include <algorithm>
#include <limits>

#include "common/command_args.h"
#include "common/text.h"
#include "engine/core/cvar.h"
#include "engine/filesystem/pak_search.h"
#include "engine/filesystem/raw_path.h"
#include "engine/network/message.h"
#include "engine/server/clients.h"
#include "engine/server/cvars.h"
#include "engine/server/downloads.h"
#include "engine/server/messages.h"
#include "engine/server/state.h"

namespace {

Cvar::Cvar<bool> sv_wwwDownload("sv_wwwDownload", "have clients download missing paks via HTTP", Cvar::NONE, true);
Cvar::Cvar<std::string> sv_wwwBaseURL("sv_wwwBaseURL",
                                      "where clients download paks (must NOT be HTTPS, must contain PAKSERVER)",
                                      Cvar::NONE, "");
Cvar::Cvar<std::string> sv_wwwFallbackURL("sv_wwwFallbackURL", "alternative download site to sv_wwwBaseURL", Cvar::NONE,
                                          "");

// Stands in the place of a block number, so real blocks must stay below it.
constexpr int REDIRECT_BLOCK = 0xFFFF;
// Bits of downloadNotices. A new request sets both, and each is cleared when its line is logged,
// so that a step repeated over many messages is logged once.
constexpr int NOTICE_REDIRECT = 1;
constexpr int NOTICE_BEGINNING = 2;
/// A window that was sent whole waits this long for an acknowledgement before it is sent again.
constexpr int RESEND_MILLISECONDS = 1000;
constexpr size_t MAX_DOWNLOAD_NAME = 255;
/// Block numbers travel in 16 bits, and the last of them announces a redirect.
constexpr int64_t MAX_BLOCKS = REDIRECT_BLOCK;

void WriteError(msg_t& msg, std::string_view text) {
    MSG_WriteByte(msg, svc_download);
    // Has the layout of block 0, where the file length follows the number. A length of -1 marks
    // the record as an error, and a text follows instead of data.
    MSG_WriteShort(msg, 0);
    MSG_WriteLong(msg, -1);
    MSG_WriteString(msg, text);
}

/// A size that 32 bits cannot hold goes as 0, which the client takes as unknown.
void WriteRedirect(msg_t& msg, std::string_view address, int64_t size, size_t siteLength) {
    MSG_WriteByte(msg, svc_download);
    MSG_WriteShort(msg, REDIRECT_BLOCK);
    MSG_WriteString(msg, address);
    MSG_WriteLong(msg, size <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(size) : 0);
    // The length of the site's address with the slash after it, which tells the client where the
    // pak's file name begins.
    MSG_WriteLong(msg, static_cast<int32_t>(siteLength + 1));
}

/// The pak that a requested name stands for, with its file name as the server's file system writes it.
struct RequestedPak {
    const FS::PakInfo* pak = nullptr;
    std::string fileName;
};

RequestedPak FindRequestedPak(std::string_view request) {
    const std::optional<FS::PakName> name = FS::ParsePakName(request);
    if (!name)
        return {};
    RequestedPak found;
    // Rebuilt from the parsed parts rather than copied from the request. It is filled in even when
    // the pak is not found, and the fallback site can then still be named for it.
    found.fileName = FS::MakePakName(name->name, name->version, name->checksum);
    found.pak = name->checksum ? FS::FindPak(name->name, name->version, *name->checksum)
                               : FS::FindPak(name->name, name->version);
    // Only archives travel; a folder is a pak of the server's developer.
    if (found.pak && found.pak->type != FS::PAK_ZIP)
        found.pak = nullptr;
    return found;
}

std::optional<int64_t> PakSize(const FS::PakInfo& pak) {
    std::error_code err;
    const FS::File file = FS::RawPath::OpenRead(pak.path, err);
    // A failed open gives -1 without asking for the length, so both kinds of failure leave through
    // the same test.
    const int64_t size = err ? -1 : file.Length(err);
    if (err || size < 0)
        return std::nullopt;
    return size;
}

std::string Limited(std::string text) {
    if (text.size() > MAX_DOWNLOAD_NAME)
        text.resize(MAX_DOWNLOAD_NAME);
    return text;
}

/// Ends the download with an error record that the client shows.
void Refuse(client_t& client, msg_t& msg, std::string_view text) {
    // Callers log and build their text first, because closing the download clears the requested
    // name.
    WriteError(msg, text);
    SV_CloseDownload(client);
}

/// The HTTP road. True when a redirect was written.
bool TryRedirect(client_t& client, msg_t& msg) {
    clientDownload_t& dl = client.download;
    const RequestedPak requested = FindRequestedPak(dl.downloadRequest);
    const std::optional<int64_t> size = requested.pak ? PakSize(*requested.pak) : std::nullopt;

    if (dl.wwwFallback) {
        // Set when the client reported a failed HTTP download. It is cleared at once, so one
        // failure leads to one look at the fallback site.
        dl.wwwFallback = false;
        const std::string& site = sv_wwwFallbackURL.Get();
        // The fallback site gets one try for each pak; after that the pak comes in-band.
        const bool tried = std::ranges::find(dl.fallbackTried, requested.fileName) != dl.fallbackTried.end();
        if (site.empty() || tried || requested.fileName.empty()) {
            Log::Warn("Client '%s': falling back to regular downloading for failed file %s", client.name,
                      dl.downloadRequest);
            return false;
        }
        // Remembered by file name for this client. If the fallback fails as well, the next request
        // finds the name here and goes in-band.
        dl.fallbackTried.push_back(requested.fileName);
        dl.wwwRedirected = true;
        Log::Notice("clientDownload: sending client '%s' to fallback URL '%s'", client.name, site);
        const std::string address = site + "/" + requested.fileName;
        dl.redirectURL = Limited(address);
        // The pak need not be readable on this server for the fallback: a missing size goes as 0.
        WriteRedirect(msg, address, size.value_or(0), site.size());
        return true;
    }
    if (!size) {
        Log::Warn("Client '%s': couldn't extract file size for %s", client.name, dl.downloadRequest);
        return false;
    }
    // Without a site of its own the server sends the pak itself.
    const std::string& site = sv_wwwBaseURL.Get();
    if (site.empty())
        return false;
    dl.redirectURL = Limited(site + "/" + requested.fileName);
    // A redirect is written again in later messages until the client acknowledges it, but this
    // line is logged just for the first.
    if (dl.downloadNotices & NOTICE_REDIRECT) {
        dl.downloadNotices &= ~NOTICE_REDIRECT;
        Log::Notice("Redirecting client '%s' to %s", client.name, dl.redirectURL);
    }
    // SV_WWWDownload_f drops a client that sends its command while this is not set.
    dl.wwwRedirected = true;
    WriteRedirect(msg, dl.redirectURL, *size, site.size());
    return true;
}

/// The in-band road. False when the download ended with an error record.
bool OpenInBand(client_t& client, msg_t& msg) {
    clientDownload_t& dl = client.download;
    // From here the pak travels in messages, so a wwwdl command from the client no longer fits.
    dl.wwwRedirected = false;
    const RequestedPak requested = FindRequestedPak(dl.downloadRequest);
    if (!requested.pak) {
        Log::Notice("clientDownload: %d : \"%s\" file not found on server", SV_SlotOf(client), dl.downloadRequest);
        Refuse(client, msg, Str::Format("File \"%s\" not found on server for autodownloading.\n", dl.downloadRequest));
        return false;
    }
    std::error_code err;
    FS::File file = FS::RawPath::OpenRead(requested.pak->path, err);
    const int64_t length = err ? -1 : file.Length(err);
    if (err || length < 0) {
        Log::Warn("clientDownload: %d : \"%s\" could not be opened: %s", SV_SlotOf(client), dl.downloadRequest,
                  err.message());
        Refuse(client, msg, Str::Format("File \"%s\" could not be read on the server.\n", dl.downloadRequest));
        return false;
    }
    // The sizes travel in 32 bits, the block numbers in 16 with one kept for redirects; the end block counts too.
    if (length > std::numeric_limits<int32_t>::max() ||
        (length + clientDownload_t::BLOCK_SIZE - 1) / clientDownload_t::BLOCK_SIZE + 1 >= MAX_BLOCKS) {
        // With 65533 data blocks the end block makes 65534 and the file is accepted; 65534 data
        // blocks make 65535, and the file is refused.
        Log::Notice("clientDownload: %d : \"%s\" is too large to send", SV_SlotOf(client), dl.downloadRequest);
        Refuse(client, msg, Str::Format("File \"%s\" is too large for autodownloading.\n", dl.downloadRequest));
        return false;
    }
    dl.downloadFile = std::move(file);
    dl.downloadLength = static_cast<int>(length);
    // The three block numbers count up from 0 for the whole file: the oldest unacknowledged block,
    // the next to read and the next to send. Their remainder by WINDOW gives the buffer.
    dl.downloadBytesRead = dl.blockToAck = dl.blockToRead = dl.blockToSend = 0;
    dl.endQueued = false;
    return true;
}

/// False when reading failed and the download ended.
bool FillWindow(client_t& client, msg_t& msg) {
    clientDownload_t& dl = client.download;
    // Reads ahead until WINDOW blocks are unacknowledged or the file is used up. Going further
    // would overwrite a buffer that may have to be sent again.
    while (dl.blockToRead - dl.blockToAck < clientDownload_t::WINDOW && dl.downloadBytesRead != dl.downloadLength) {
        const int entry = dl.blockToRead % clientDownload_t::WINDOW;
        std::vector<uint8_t>& buffer = dl.blockBuffers[entry];
        if (buffer.empty())
            buffer.assign(clientDownload_t::BLOCK_SIZE, 0);
        const size_t wanted = std::min(clientDownload_t::BLOCK_SIZE, dl.downloadLength - dl.downloadBytesRead);
        std::error_code err;
        const size_t got = dl.downloadFile.Read(buffer.data(), wanted, err);
        // A read of nothing before the expected end counts as a failure, since a block of length 0
        // would tell the client that the file is complete.
        if (err || got == 0) {
            Log::Warn("clientDownload: %d : reading \"%s\" failed: %s", SV_SlotOf(client), dl.downloadRequest,
                      err ? err.message() : "the file ended early");
            Refuse(client, msg, Str::Format("File \"%s\" could not be read on the server.\n", dl.downloadRequest));
            return false;
        }
        dl.blockLengths[entry] = static_cast<int>(got);
        dl.downloadBytesRead += static_cast<int>(got);
        dl.blockToRead++;
    }
    // The end of the file is a block of its own with length 0, queued once. If the window is full
    // it waits for a later call. An empty file consists of this block alone, as number 0.
    if (dl.downloadBytesRead == dl.downloadLength && !dl.endQueued &&
        dl.blockToRead - dl.blockToAck < clientDownload_t::WINDOW) {
        dl.blockLengths[dl.blockToRead % clientDownload_t::WINDOW] = 0;
        dl.blockToRead++;
        dl.endQueued = true;
    }
    return true;
}

int DownloadRate(const client_t& client) {
    return std::min(client.rate, sv_dl_maxRate->intValue);
}

void WriteBlock(client_t& client, msg_t& msg) {
    clientDownload_t& dl = client.download;
    const int entry = dl.blockToSend % clientDownload_t::WINDOW;
    const int length = dl.blockLengths[entry];
    MSG_WriteByte(msg, svc_download);
    MSG_WriteShort(msg, dl.blockToSend & 0xFFFF);
    // The total length goes with the first block only, between the number and the block's own
    // length, so a block 0 that is sent again carries it again.
    if (dl.blockToSend == 0)
        MSG_WriteLong(msg, dl.downloadLength);
    MSG_WriteShort(msg, length);
    if (length > 0)
        MSG_WriteData(msg, std::as_bytes(std::span(dl.blockBuffers[entry]).first(length)));
    Log::Debug("clientDownload: %d: writing block %d", SV_SlotOf(client), dl.blockToSend);
    dl.blockToSend++;
    dl.lastBlockTime = svs.time;
}

} // namespace

bool SV_Downloading(const client_t& client) {
    return !client.download.downloadRequest.empty();
}

void SV_CloseDownload(client_t& client) {
    clientDownload_t& dl = client.download;
    // An empty file makes SV_WriteDownloadToClient treat the next request as not yet opened, and
    // FillWindow sizes the emptied buffers again when it needs them.
    dl.downloadFile = FS::File();
    dl.downloadRequest.clear();
    for (std::vector<uint8_t>& buffer : dl.blockBuffers)
        buffer = {};
}

void SV_WriteDownloadToClient(client_t& client, msg_t& msg) {
    clientDownload_t& dl = client.download;
    // After the client has acknowledged a redirect it fetches the pak elsewhere, so nothing is
    // written until it reports back.
    if (dl.downloadRequest.empty() || dl.wwwAcknowledged)
        return;
    if (!dl.downloadFile) {
        if (dl.downloadNotices & NOTICE_BEGINNING) {
            dl.downloadNotices &= ~NOTICE_BEGINNING;
            Log::Notice("clientDownload: %d : beginning \"%s\"", SV_SlotOf(client), dl.downloadRequest);
        }
        // Tested before either road is chosen, so turning downloads off stops the redirects too.
        if (!sv_allowDownload->intValue) {
            Log::Notice("clientDownload: %d : \"%s\" download disabled", SV_SlotOf(client), dl.downloadRequest);
            return Refuse(client, msg,
                          Str::Format("Could not download \"%s\" because autodownloading is disabled on the server.\n\n"
                                      "You will need to get this file elsewhere before you can connect to this "
                                      "server.\n",
                                      dl.downloadRequest));
        }
        // Falls through to the in-band road when HTTP is off or no redirect could be written.
        if (sv_wwwDownload.Get() && TryRedirect(client, msg))
            return;
        if (!OpenInBand(client, msg))
            return;
        const int rate = DownloadRate(client);
        if (rate != client.rate)
            Log::Notice("'%s' downloading at sv_dl_maxrate (%d)", client.name, rate);
        else
            Log::Notice("'%s' downloading at rate %d", client.name, rate);
    }
    if (!FillWindow(client, msg))
        return;

    const int rate = DownloadRate(client);
    // The bytes that the rate allows in one snapshot interval, in whole blocks, plus one so that
    // slow clients still progress. At a rate of 42000 and 50 ms that is 2100 bytes: the whole
    // blocks in 2100, plus one.
    const int blocks = rate <= 0 ? 1 : 1 + (rate * client.snapshotInterval / 1000) / clientDownload_t::BLOCK_SIZE;
    for (int n = 0; n < blocks; n++) {
        if (dl.blockToAck == dl.blockToRead)
            return;
        if (dl.blockToSend == dl.blockToRead) {
            // The window has been sent to its end. The wait runs from the last block sent or
            // acknowledged; at exactly 1000 ms it still holds.
            if (svs.time - dl.lastBlockTime <= RESEND_MILLISECONDS)
                return;
            // Goes back to the oldest unacknowledged block and sends the window again from there,
            // out of the buffers that FillWindow has kept.
            dl.blockToSend = dl.blockToAck;
        }
        WriteBlock(client, msg);
    }
}

void SV_BeginDownload_f(client_t& client, const Cmd::Args& args) {
    // Leaves the HTTP flags alone, which matters after a failed redirect: the client asks anew,
    // and wwwFallback must still be set for TryRedirect to see it.
    SV_CloseDownload(client);
    if (args.Argc() < 2)
        return;
    clientDownload_t& dl = client.download;
    if (!args.Argv(1).empty())
        dl.downloadNotices |= NOTICE_REDIRECT | NOTICE_BEGINNING;
    dl.downloadRequest = Limited(args.Argv(1));
}

void SV_NextDownload_f(client_t& client, const Cmd::Args& args) {
    const std::optional<int> block = args.Argc() < 2 ? std::nullopt : Str::ParseInt(args.Argv(1));
    if (!block)
        return;
    clientDownload_t& dl = client.download;
    // Blocks must be acknowledged one by one and in order; a skipped or repeated number ends the
    // connection. The match also keeps the index below from being negative.
    if (*block != dl.blockToAck)
        return SV_DropClient(client, "broken download");
    Log::Debug("clientDownload: %d: client acknowledge of block %d", SV_SlotOf(client), *block);
    // A length other than 0 means a data block: the window moves on by one, and the resend wait
    // starts again. Length 0 is the end block, whose acknowledgement completes the download.
    if (dl.blockLengths[*block % clientDownload_t::WINDOW] != 0) {
        dl.lastBlockTime = svs.time;
        dl.blockToAck = *block + 1;
        return;
    }
    Log::Notice("clientDownload: %d : file \"%s\" completed", SV_SlotOf(client), dl.downloadRequest);
    SV_CloseDownload(client);
}

void SV_StopDownload_f(client_t& client, const Cmd::Args&) {
    if (SV_Downloading(client))
        Log::Debug("clientDownload: %d: file \"%s^*\" aborted", SV_SlotOf(client), client.download.downloadRequest);
    SV_CloseDownload(client);
}

void SV_DoneDownload_f(client_t& client, const Cmd::Args&) {
    // A client already in the game needs no new game state; for others this one lets them go on
    // after their downloads.
    if (client.state == CS_ACTIVE)
        return;
    Log::Debug("clientDownload: %s^* Done", client.name);
    SV_SendClientGameState(client);
}

void SV_WWWDownload_f(client_t& client, const Cmd::Args& args) {
    if (args.Argc() < 2)
        return;
    clientDownload_t& dl = client.download;
    const std::string& sub = args.Argv(1);
    const auto unexpected = [&] {
        Log::Notice("SV_WWWDownload: unexpected wwwdl '%s' for client '%s'", sub, client.name);
        SV_DropClient(client, Str::Format("SV_WWWDownload: unexpected wwwdl %s", sub));
    };
    // The expected order is a redirect, then "ack", then one of "done", "fail" or "chkfail". A
    // command out of this order drops the client, while a second "ack" is merely logged.
    if (!dl.wwwRedirected)
        return unexpected();
    if (Str::IsIEqual(sub, "ack")) {
        if (dl.wwwAcknowledged)
            Log::Warn("dupe wwwdl ack from client '%s'", client.name);
        dl.wwwAcknowledged = true;
        return;
    }
    if (!dl.wwwAcknowledged)
        return unexpected();
    // Clears the request and sends the game state again, so that the client can ask for the pak
    // once more; wwwFallback then steers that request to the other site or in-band.
    const auto failed = [&] {
        dl.downloadRequest.clear();
        dl.wwwAcknowledged = false;
        dl.wwwFallback = true;
        SV_SendClientGameState(client);
    };
    if (Str::IsIEqual(sub, "done")) {
        // Clearing the name is enough to end the download, as no file is opened while a redirect
        // stands. Unlike a failure, this sends no game state.
        dl.downloadRequest.clear();
        dl.wwwAcknowledged = false;
    } else if (Str::IsIEqual(sub, "fail")) {
        failed();
    } else if (Str::IsIEqual(sub, "chkfail")) {
        // Logged before the shared failure step, which clears the name that the message shows.
        Log::Warn(
            "client '%s' reports that the redirect download for '%s' had wrong checksum.\n\tYou should check "
            "your download redirect configuration.",
            client.name, dl.downloadRequest);
        failed();
    } else {
        Log::Notice("SV_WWWDownload: unknown wwwdl subcommand '%s' for client '%s'", sub, client.name);
        SV_DropClient(client, Str::Format("SV_WWWDownload: unknown wwwdl subcommand '%s'", sub));
    }
}

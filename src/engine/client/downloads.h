#pragma once

#include "engine/core/cvar.h"
#include "engine/core/log.h"
#include "engine/network/message.h"

// From a game state to its map: the phase in which the paks that the server named and we lack are fetched, one after
// another, in blocks over the connection or over HTTP from the site that the server names. Main thread only.

/// "client.pakDownload".
extern const Log::Logger downloadLogger;

/// Bytes of the pak being fetched that have arrived.
extern Cvar::Cvar<int> cl_downloadCount;

/// Seconds in which a download must make progress, or be given up.
extern Cvar::Range<Cvar::Cvar<int>> cl_downloadTimeout;

/// Run at the end of each game state: fetches what is missing, or ends the phase at once.
void CL_InitDownloads();

/// Asks for the next pak of the list, or ends the phase when none is left.
void CL_NextDownload();

/// What follows svc_download: a block of the pak that we asked for, or the server's word that it is on a web site.
/// Drops on a malformed record, when the server refuses the pak, and when what came is not the pak: larger or smaller
/// than the server said, or of another checksum. A pak takes its name only once it is known to be the server's.
void CL_ParseDownload(msg_t& msg);

/// Advances a download over HTTP, once a frame, and tells the server how it ended. Drops when an in-band download has
/// made no progress for cl_downloadTimeout.
void CL_WWWDownload();

/// Whether a pak is being fetched, so that its acknowledgements go out often.
bool CL_DownloadInProgress();

/// Forgets every download of the connection, and deletes any partial file.
void CL_ClearDownloads();

/// What the phase needs of the rest of the client, which sets it. Until then each does nothing.
struct DownloadHooks {
    /// A game state has come: the console makes way for the game.
    void (*closeConsole)() = [] {};
    /// The phase ends without anything fetched: the map is entered.
    void (*complete)() = [] {};
    /// Sends a packet to the server now.
    void (*writePacket)() = [] {};
};

extern DownloadHooks downloadHooks;

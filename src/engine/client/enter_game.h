#pragma once

// Entering the map of a game state, and the local server's map starts. Main thread only.

/// What the client needs of the application, which sets it.
struct ClientHooks {
    /// Handles what has come in meanwhile. Packets, and so drops, may arrive from within it.
    void (*eventLoop)() = [] {};
};

extern ClientHooks clientHooks;

/// Ends a download phase in which nothing was fetched: shows that the map loads, restarts the users of the hunk, has
/// cgame enter the map, and tells the server at once. Does nothing more if the connection ends while it shows.
void CL_DownloadsComplete();

/// Readies the client for the map that the local server starts: one that plays on it waits for the new game state,
/// any other leaves its server and joins this one.
void CL_MapLoading();

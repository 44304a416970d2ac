#pragma once

#include "engine/core/log.h"

// From a game state to its map: the phase in which the paks that the server named would be fetched.

/// "client.pakDownload".
extern const Log::Logger downloadLogger;

/// Run at the end of each game state: fetches what is missing, or ends the phase at once.
void CL_InitDownloads();

/// What the phase needs of the rest of the client, which sets it. Until then each does nothing.
struct DownloadHooks {
    /// A game state has come: the console makes way for the game.
    void (*closeConsole)() = [] {};
    /// The phase ends: the map is entered.
    void (*complete)() = [] {};
};

extern DownloadHooks downloadHooks;

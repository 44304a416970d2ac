#pragma once

// From a game state to its map: the phase in which the paks that the server named would be fetched.

/// Run at the end of each game state: fetches what is missing, or ends the phase at once.
void CL_InitDownloads();

/// How the phase ends. The client sets it to enter the map; until then it does nothing.
struct DownloadHooks {
    void (*complete)() = [] {};
};

extern DownloadHooks downloadHooks;

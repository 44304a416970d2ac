#pragma once

// The sizes on which the server, the client and both gamelogic modules agree.

/// Client n plays entity n.
inline constexpr int MAX_CLIENTS = 64;

/// A player's name is shorter than this.
inline constexpr int MAX_NAME_LENGTH = 128;

/// Config strings are texts that the server keeps the same on every client.
inline constexpr int MAX_CONFIGSTRINGS = 1024;
/// The info strings of the server-info and the system-info cvars. The engine sets these two, and the game all others.
inline constexpr int CS_SERVERINFO = 0;
inline constexpr int CS_SYSTEMINFO = 1;

/// A snapshot has one bit for each area of the map.
inline constexpr int MAX_MAP_AREA_BYTES = 32;

/// The flags of a snapshot.
enum snapshotFlags_t : int {
    /// The client's rate, not its "snaps" setting, decided how long ago the last one was sent.
    SNAPFLAG_RATE_DELAYED = 1,
    SNAPFLAG_NOT_ACTIVE = 2,
    /// Flips whenever a map is started or restarted.
    SNAPFLAG_LEVEL_TOGGLE = 4,
};

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Which paks get loaded: the engine's own, or those that a server lists. Main thread only.

struct missingPak_t {
    std::string name;
    std::string version;
    uint32_t checksum; ///< Means nothing for a legacy pak
};

/// What the last FS_LoadServerPaks could not load, in the server's order.
extern std::vector<missingPak_t> fs_missingPaks;

/// Loads the newest of the user's paks of a name that loads, whole and with its dependencies; a version
/// that fails is passed over with a warning. Warns and returns false when none loads.
bool FS_LoadPak(std::string_view name);

/// Loads fs_extrapaks, then fs_basepak or else the default base pak. An extra pak that is absent, or no
/// loadable base pak, is fatal.
void FS_LoadBasePak();

/// Loads exactly the paks of a server's list, and for a demo fs_extrapaks after them. Returns false if
/// some must be downloaded first. Drops if the list cannot be used.
bool FS_LoadServerPaks(std::string_view paks, bool isDemo);

/// The list that a server publishes: the paks that are loaded whole, with their computed checksums.
std::string FS_LoadedPaks();

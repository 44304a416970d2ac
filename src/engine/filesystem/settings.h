#pragma once

#include <cstdint>

#include "engine/core/cvar.h"
#include "engine/core/log.h"

namespace FS {

/// The logger "fs".
extern const Log::Logger fsLogs;

/// Takes effect at the next RefreshPaks.
extern Cvar::Cvar<bool> fs_legacypaks;
extern Cvar::Cvar<int> fs_maxSymlinkDepth;
/// A file of a pak that holds more is not read, so that no pak can make the engine take memory without bound. Well
/// above any real map, model or texture, and above what a handle may hold (1,000,000,000 bytes).
extern Cvar::Range<Cvar::Cvar<int>> fs_maxMemberSize;
/// What the files read from paks hold at once, as they were read or as what was made of them, for the engine and for
/// each module apart. Well above what a game keeps loaded.
extern Cvar::Range<Cvar::Cvar<int>> fs_maxHeldSize;
/// What each start of a module may write to the home path in all, and the files and folders that it may make there
/// (FS::WriteBudget), since a module may come from any server. Well above what a game writes: its logs, its data, its
/// crash dumps.
extern Cvar::Range<Cvar::Cvar<int>> fs_maxWrittenSize;
extern Cvar::Range<Cvar::Cvar<int>> fs_maxWrittenFiles;
extern Cvar::Cvar<std::string> fs_pakprefixes;

/// fs_maxMemberSize in bytes.
uint64_t MaxMemberBytes();
/// fs_maxHeldSize in bytes.
uint64_t MaxHeldBytes();
/// fs_maxWrittenSize in bytes.
uint64_t MaxWrittenBytes();

} // namespace FS

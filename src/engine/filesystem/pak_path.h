#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/completion.h"
#include "engine/filesystem/error.h"
#include "engine/filesystem/held_memory.h"

namespace FS {
struct LoadedPakInfo;
}

// Reading from the loaded paks. Lookups ignore ASCII case; listings and completion do not. Main
// thread only.
namespace FS::PakPath {

/// A file read whole, and the share of its owner's memory for files of paks that it takes while this is kept.
struct HeldFile {
    std::string data;
    HeldMemory memory;
};

/// The whole file, checked against its CRC and with links followed. Empty on failure, also when it holds more than
/// fs_maxMemberSize or more than is left of its owner's share of fs_maxHeldSize; either is logged, with its pak.
HeldFile ReadHeldFile(std::string_view name, Owner owner, std::error_code& err = throw_err);

/// As ReadHeldFile, in the share of whoever the engine reads for now (FS::Reader).
HeldFile ReadHeldFile(std::string_view name, std::error_code& err = throw_err);

/// As ReadHeldFile, for a file that the engine keeps no longer than it works on it.
std::string ReadFile(std::string_view name, std::error_code& err = throw_err);

/// Takes `bytes` of the owner's share for what the engine keeps that was made of the file `name` (the samples of a
/// sound, the pixels of an image, the data of a model), or, if that would pass fs_maxHeldSize, warns as a read that
/// would pass it does and gives nothing.
std::optional<HeldMemory> HoldMadeOf(std::string_view name, Owner owner, uint64_t bytes);

/// The warning of a file refused because what the owner would hold passes fs_maxHeldSize, for a decoder that stopped
/// on FS::LeftOf.
void WarnOfHoldingTooMuch(std::string_view name, Owner owner);

bool FileExists(std::string_view name);

/// The pak that provides a file, or null; valid until the next load or ClearPaks. Of two results, the
/// lower pointer is the pak that was loaded first.
const LoadedPakInfo* LocateFile(std::string_view name);

/// The files directly in a folder, relative to it and in byte order. Never gives a folder.
std::vector<std::string> ListFiles(std::string_view folder);

/// As ListFiles, with the files of all subfolders.
std::vector<std::string> ListFilesRecursive(std::string_view folder);

/// The files that begin with `prefix` and have `extension` (with its '.'; any, if it is empty). A file
/// further down offers its subfolder instead.
Cmd::CompletionResult CompleteFilename(std::string_view prefix, std::string_view extension = "");

} // namespace FS::PakPath

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/format.h"
#include "engine/filesystem/held_memory.h"
#include "engine/filesystem/write_budget.h"

// Files by small integer handles, as the gamelogic modules see them, and helpers for whole files.
// Paths are relative to the paks' root or the home folder. A failure of the system is logged and shows
// in the result; misuse of a handle, or running out of them, drops. Main thread only.
//
// Each handle belongs to an owner, the engine or a module. A module holds at most a share of the handles, 24, and drops
// past it as in a full table, so that the engine always has handles left for its own files.

/// 1 to 63, or 0 for none.
using fileHandle_t = int;

/// The values cross to the gamelogic modules.
enum class fsOrigin_t : int32_t { CURRENT, END, START };

/// Opens a file of the loaded paks, or else of the home path, for `owner`, and returns its length; on failure -1,
/// with the handle 0. Without a handle, only tells whether the file exists: 1 or 0. A file of a pak is held whole, in
/// the share of fs_maxHeldSize of the owner that opens it, for as long as the handle is open.
int FS_FOpenFileRead(std::string_view path, fileHandle_t* handle, FS::Owner owner = FS::Owner::ENGINE);

/// As FS_FOpenFileRead, for the home path alone.
int FS_SV_FOpenFileRead(std::string_view path, fileHandle_t* handle, FS::Owner owner = FS::Owner::ENGINE);

/// Creates or empties a file of the home path; 0 on failure. With `viaTemporary` the old file stays
/// until the handle is closed, and for good if any write fails. With a budget, that of the module that asks, what the
/// file makes and every write through the handle count in it, and fail past it; the budget outlives the handle.
fileHandle_t FS_FOpenFileWrite_internal(std::string_view path, bool viaTemporary, FS::Owner owner = FS::Owner::ENGINE,
                                        FS::WriteBudget* budget = nullptr);

/// Opens a file of the home path for appending; 0 on failure. A budget counts as above.
fileHandle_t FS_FOpenFileAppend(std::string_view path, bool flushAfterWrite, FS::Owner owner = FS::Owner::ENGINE,
                                FS::WriteBudget* budget = nullptr);

/// 0 on success, -1 if closing or replacing failed. Ignores handle 0.
int FS_FCloseFile(fileHandle_t handle);

/// Returns the number of bytes read.
int FS_Read(void* buffer, int length, fileHandle_t handle);

/// Returns the length, or 0 on failure.
int FS_Write(const void* buffer, int length, fileHandle_t handle);
int FS_Write(std::string_view data, fileHandle_t handle);

/// Writes at most 4095 characters.
template <typename... Args>
void FS_Printf(fileHandle_t handle, std::string_view format, const Args&... args) {
    constexpr size_t MAX_LENGTH = 4095;
    FS_Write(Str::Format(format, args...).substr(0, MAX_LENGTH), handle);
}

/// 0 on success, -1 on failure. In a pak file any position is allowed; outside it, nothing is read.
int FS_Seek(fileHandle_t handle, int64_t offset, fsOrigin_t origin);
int64_t FS_FTell(fileHandle_t handle);
/// 0 on failure.
int64_t FS_FileLength(fileHandle_t handle);

/// A new handle belongs to the owner that opened it, by default the engine. What a file of a pak holds stays in the
/// share of that owner. A handle given to a module takes a place of its share, as one that it opens.
void FS_SetOwner(fileHandle_t handle, FS::Owner owner);
/// Drops unless the handle is 0, or is open and belongs to `owner`.
void FS_CheckOwnership(fileHandle_t handle, FS::Owner owner);
/// What was being written through a temporary file is discarded.
void FS_CloseAllForOwner(FS::Owner owner);

/// The whole file that FS_FOpenFileRead would open, read in the share of whoever the engine reads for now (FS::Reader).
std::optional<std::string> FS_ReadFile(std::string_view path);

/// Writes a whole file of the home path, in place. These four return false on failure.
bool FS_WriteFile(std::string_view path, std::string_view data);
bool FS_WriteFile(std::string_view path, ByteSpan data);
bool FS_Delete(std::string_view path);
bool FS_SV_Rename(std::string_view from, std::string_view to);

/// The files of a folder that end in `extension`: those of the paks, then those of the home path. The
/// extension "/" gives the home path's folders instead, without their '/'.
std::vector<std::string> FS_ListFiles(std::string_view path, std::string_view extension = "");

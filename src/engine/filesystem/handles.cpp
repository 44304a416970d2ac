#include "engine/filesystem/handles.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/errors.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"
#include "engine/filesystem/settings.h"

namespace {

constexpr int HANDLE_COUNT = 64;
/// What each module may hold open at once, far more than a game keeps open; the two together leave the engine 15 of the
/// 63 handles for its own files (a demo, a recording, the console font), whatever they hold.
constexpr int MAX_MODULE_HANDLES = 24;
constexpr int64_t MAX_READ_LENGTH = 1'000'000'000;
constexpr std::string_view TEMP_SUFFIX = ".tmp";

/// Either a file of the home path, or the content of a pak file and a position in it.
struct Slot {
    FS::Owner owner = FS::Owner::ENGINE;

    FS::File file;
    bool flushAfterWrite = false;
    bool writeFailed = false;
    /// The host path that `file`, a temporary one, is to replace.
    std::optional<std::string> finalPath;
    /// What the module that writes the file may still write, if a module does.
    FS::WriteBudget* budget = nullptr;
    /// Where the file ends, for a module's handle that writes where it seeks: a write past the end counts the hole
    /// before it too, as the bytes that the hole holds once the file is copied.
    int64_t end = 0;
    /// Whether it writes at the end, wherever it seeks.
    bool appends = false;

    /// What it holds, and the share of its owner's memory for files of paks that it takes.
    FS::PakPath::HeldFile pak;
    int64_t position = 0;

    bool IsPakFile() const { return !file; }
    std::string TempPath() const { return *finalPath + std::string(TEMP_SUFFIX); }
};

std::array<std::optional<Slot>, HANDLE_COUNT> handleTable;

int HandlesOf(FS::Owner owner) {
    return static_cast<int>(
        std::ranges::count_if(handleTable, [&](const auto& slot) { return slot && slot->owner == owner; }));
}

/// A module past its share finds none free, as it would in a full table; the engine takes what is left.
void CheckShare(FS::Owner owner) {
    if (owner != FS::Owner::ENGINE && HandlesOf(owner) >= MAX_MODULE_HANDLES)
        Sys::Drop("FS_AllocHandle: none free");
}

fileHandle_t FindFreeHandle(FS::Owner owner) {
    CheckShare(owner);
    for (fileHandle_t handle = 1; handle < HANDLE_COUNT; handle++) {
        if (!handleTable[handle])
            return handle;
    }
    Sys::Drop("FS_AllocHandle: none free");
}

Slot& OpenSlot(fileHandle_t handle) {
    if (handle < 0 || handle >= HANDLE_COUNT)
        Sys::Drop("FS_CheckHandle: invalid handle");
    if (!handleTable[handle])
        Sys::Drop("FS_CheckHandle: closed handle");
    return *handleTable[handle];
}

/// Frees the handle and gives what it held.
Slot TakeSlot(fileHandle_t handle) {
    Slot slot = std::move(OpenSlot(handle));
    handleTable[handle].reset();
    return slot;
}

/// Runs file operations. If one fails, logs `format` with the arguments and then the error's text.
bool Attempt(auto&& operations, std::string_view format, const auto&... args) {
    try {
        operations();
        return true;
    } catch (const std::system_error& error) {
        Log::Notice(format, args..., error.what());
        return false;
    }
}

/// A file of a pak is held whole, in its owner's share of fs_maxHeldSize.
int OpenForReading(std::string_view path, bool fromPak, FS::Owner owner, std::string_view caller,
                   fileHandle_t& handle) {
    handle = 0;
    fileHandle_t free = FindFreeHandle(owner);
    Slot slot{.owner = owner};
    std::error_code err;
    if (fromPak)
        slot.pak = FS::PakPath::ReadHeldFile(path, slot.owner, err);
    else
        slot.file = FS::HomePath::OpenMode(path, FS::MODE_READ, err);
    if (err) {
        Log::Debug("Failed to open '%s' for reading: %s", path, err.message());
        return -1;
    }

    int64_t length = fromPak ? std::ssize(slot.pak.data) : slot.file.Length();
    if (length > MAX_READ_LENGTH) {
        Log::Warn("%s: Failed to open '%s' for reading: size %d is too large", caller, path, length);
        return -1;
    }
    handleTable[free] = std::move(slot);
    handle = free;
    return static_cast<int>(length);
}

/// A read or a seek would flush by itself, but its failure would not show that data was lost.
void FlushTemporary(Slot& slot) {
    if (!slot.finalPath)
        return;
    std::error_code err;
    slot.file.Flush(err);
    slot.writeFailed |= static_cast<bool>(err);
    FS::Report(FS::throw_err, err);
}

/// Whether the slot's module may write `length` bytes where the slot stands, the hole between the file's end and there
/// included, and counts them.
bool Admits(Slot& slot, int length) {
    if (!slot.budget)
        return true;
    std::error_code ignored;
    const int64_t position = slot.appends ? slot.end : slot.file.Tell(ignored);
    const uint64_t hole = std::max<int64_t>(position - slot.end, 0);
    if (!slot.budget->AdmitsBytes(hole + uint64_t(length)))
        return false;
    slot.end = std::max(slot.end, position + length);
    return true;
}

void DiscardTemporary(Slot& slot) {
    slot.file = {};
    Attempt([&] { FS::RawPath::DeleteFile(slot.TempPath()); }, "Failed to delete file '%s': %s", slot.TempPath());
}

} // namespace

int FS_FOpenFileRead(std::string_view path, fileHandle_t* handle, FS::Owner owner) {
    bool inPak = FS::PakPath::FileExists(path);
    if (!handle)
        return inPak || FS::HomePath::FileExists(path);
    return OpenForReading(path, inPak, owner, "FS_FOpenFileRead", *handle);
}

int FS_SV_FOpenFileRead(std::string_view path, fileHandle_t* handle, FS::Owner owner) {
    if (!handle)
        return FS::HomePath::FileExists(path);
    return OpenForReading(path, false, owner, "FS_SV_FOpenFileRead", *handle);
}

fileHandle_t FS_FOpenFileWrite_internal(std::string_view path, bool viaTemporary, FS::Owner owner,
                                        FS::WriteBudget* budget) {
    fileHandle_t handle = FindFreeHandle(owner);
    if (budget && !budget->AdmitsFile(path))
        return 0;
    Slot slot{.owner = owner, .budget = budget};
    std::string name(path);
    if (viaTemporary) {
        name += TEMP_SUFFIX;
        slot.finalPath = FS::Path::Build(FS::homePath, path);
    }
    auto open = [&] { slot.file = FS::HomePath::OpenMode(name, FS::MODE_WRITE); };
    if (!Attempt(open, "Failed to open '%s' for writing: %s", path))
        return 0;
    handleTable[handle] = std::move(slot);
    return handle;
}

fileHandle_t FS_FOpenFileAppend(std::string_view path, bool flushAfterWrite, FS::Owner owner, FS::WriteBudget* budget) {
    fileHandle_t handle = FindFreeHandle(owner);
    if (budget && !budget->AdmitsFile(path))
        return 0;
    Slot slot{.owner = owner, .flushAfterWrite = flushAfterWrite, .budget = budget, .appends = true};
    auto open = [&] { slot.file = FS::HomePath::OpenMode(path, FS::MODE_APPEND); };
    if (!Attempt(open, "Failed to open '%s' for appending: %s", path))
        return 0;
    handleTable[handle] = std::move(slot);
    return handle;
}

int FS_FCloseFile(fileHandle_t handle) {
    if (handle == 0)
        return 0;
    Slot slot = TakeSlot(handle);
    bool closed = Attempt([&] { slot.file.Close(); }, "Failed to close file: %s");
    if (!slot.finalPath)
        return closed ? 0 : -1;

    if (!closed || slot.writeFailed) {
        DiscardTemporary(slot);
        return -1;
    }
    auto replace = [&] { FS::RawPath::MoveFile(*slot.finalPath, slot.TempPath()); };
    return Attempt(replace, "Failed to replace file %s: %s", *slot.finalPath) ? 0 : -1;
}

int FS_Read(void* buffer, int length, fileHandle_t handle) {
    Slot& slot = OpenSlot(handle);
    if (length < 0)
        Sys::Drop("FS_Read: invalid length");

    size_t count = 0;
    if (!slot.IsPakFile()) {
        auto read = [&] {
            FlushTemporary(slot);
            count = slot.file.Read(buffer, length);
        };
        Attempt(read, "FS_Read failed: %s");
    } else if (slot.position >= 0 && slot.position < std::ssize(slot.pak.data)) {
        count = slot.pak.data.copy(static_cast<char*>(buffer), length, slot.position);
        slot.position += count;
    }
    return static_cast<int>(count);
}

int FS_Write(const void* buffer, int length, fileHandle_t handle) {
    Slot& slot = OpenSlot(handle);
    if (slot.IsPakFile())
        Sys::Drop("FS_CheckHandle: writing to file in pak");
    if (length < 0)
        Sys::Drop("FS_Write: invalid length");

    auto write = [&] {
        slot.file.Write(buffer, length);
        if (slot.flushAfterWrite)
            slot.file.Flush();
    };
    if (Admits(slot, length) && Attempt(write, "FS_Write failed: %s"))
        return length;
    slot.writeFailed = true;
    return 0;
}

int FS_Write(std::string_view data, fileHandle_t handle) {
    return FS_Write(data.data(), std::in_range<int>(data.size()) ? static_cast<int>(data.size()) : -1, handle);
}

int FS_Seek(fileHandle_t handle, int64_t offset, fsOrigin_t origin) {
    Slot& slot = OpenSlot(handle);
    if (origin != fsOrigin_t::START && origin != fsOrigin_t::CURRENT && origin != fsOrigin_t::END)
        Sys::Drop("Bad origin in FS_Seek");

    if (slot.IsPakFile()) {
        if (origin != fsOrigin_t::START)
            offset += origin == fsOrigin_t::END ? std::ssize(slot.pak.data) : slot.position;
        slot.position = offset;
        return 0;
    }

    auto seek = [&] {
        FlushTemporary(slot);
        switch (origin) {
        case fsOrigin_t::START: return slot.file.SeekSet(offset);
        case fsOrigin_t::CURRENT: return slot.file.SeekCur(offset);
        case fsOrigin_t::END: return slot.file.SeekEnd(offset);
        }
    };
    return Attempt(seek, "FS_Seek failed: %s") ? 0 : -1;
}

int64_t FS_FTell(fileHandle_t handle) {
    const Slot& slot = OpenSlot(handle);
    int64_t position = slot.IsPakFile() ? slot.position : -1;
    if (!slot.IsPakFile())
        Attempt([&] { position = slot.file.Tell(); }, "FS_FTell failed: %s");
    return position;
}

int64_t FS_FileLength(fileHandle_t handle) {
    const Slot& slot = OpenSlot(handle);
    int64_t length = std::ssize(slot.pak.data);
    if (!slot.IsPakFile())
        Attempt([&] { length = slot.file.Length(); }, "Failed to get file length: %s");
    return length;
}

void FS_SetOwner(fileHandle_t handle, FS::Owner owner) {
    Slot& slot = OpenSlot(handle);
    if (slot.owner != owner)
        CheckShare(owner);
    slot.owner = owner;
}

void FS_CheckOwnership(fileHandle_t handle, FS::Owner owner) {
    if (handle != 0 && OpenSlot(handle).owner != owner)
        Sys::Drop("VM %d tried to access file handle it doesn't own", owner);
}

void FS_CloseAllForOwner(FS::Owner owner) {
    int count = 0;
    for (fileHandle_t handle = 1; handle < HANDLE_COUNT; handle++) {
        if (!handleTable[handle] || handleTable[handle]->owner != owner)
            continue;
        if (handleTable[handle]->finalPath) {
            Slot slot = TakeSlot(handle);
            DiscardTemporary(slot);
        } else {
            FS_FCloseFile(handle);
        }
        count++;
    }
    FS::fsLogs.Verbose("Closed %d outstanding handles for owner %d", count, owner);
}

std::optional<std::string> FS_ReadFile(std::string_view path) {
    fileHandle_t handle = 0;
    int length = FS_FOpenFileRead(path, &handle, FS::Reader());
    if (length < 0)
        return std::nullopt;
    Slot slot = TakeSlot(handle);
    if (slot.IsPakFile())
        return std::move(slot.pak.data);

    std::optional<std::string> content;
    Attempt([&] { content = slot.file.ReadAll(); }, "FS_Read failed: %s");
    return content;
}

bool FS_WriteFile(std::string_view path, std::string_view data) {
    auto write = [&] {
        FS::File file = FS::HomePath::OpenMode(path, FS::MODE_WRITE);
        file.Write(data);
        file.Close();
    };
    return Attempt(write, "Failed to write file '%s': %s", path);
}

bool FS_WriteFile(std::string_view path, ByteSpan data) {
    return FS_WriteFile(path, AsText(data));
}

bool FS_Delete(std::string_view path) {
    return Attempt([&] { FS::HomePath::DeleteFile(path); }, "Failed to delete file '%s': %s", path);
}

bool FS_SV_Rename(std::string_view from, std::string_view to) {
    return Attempt([&] { FS::HomePath::MoveFile(to, from); }, "Failed to move '%s' to '%s': %s", from, to);
}

std::vector<std::string> FS_ListFiles(std::string_view path, std::string_view extension) {
    const bool wantFolders = extension == "/";
    std::vector<std::string> names;
    auto take = [&](const std::vector<std::string>& listing) {
        for (const std::string& name : listing) {
            if (name.ends_with(extension) && name.ends_with('/') == wantFolders)
                names.push_back(wantFolders ? name.substr(0, name.size() - 1) : name);
        }
    };
    std::error_code ignored;
    take(FS::PakPath::ListFiles(path));
    take(FS::HomePath::ListFiles(path, ignored));
    return names;
}

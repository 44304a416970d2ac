#pragma once

#include "abi/protocol.h"

// A module's view of the file system. Home paths are relative to the folder "game"; times are seconds
// since the Unix epoch.
namespace VM {

struct PakRecord {
    enum class Type : int32_t { ZIP, FOLDER };

    std::string name;
    std::string version;
    std::optional<uint32_t> checksum;
    Type type;
    std::string path;
};

struct LoadedPakRecord {
    PakRecord pak;
    std::optional<uint32_t> realChecksum;
    int64_t timestamp;
    /// A zip's descriptor. It shares its file position with the engine's, so read it with pread.
    std::optional<IPC::FileHandle> file;
    std::string pathPrefix;
};

struct PakFileRecord {
    std::string name;
    uint32_t pak;     ///< An index into the loaded paks
    int64_t position; ///< Of a zip member's central-directory entry
};

/// Enough for a module to read the members of zip paks by itself.
struct FileSystemState {
    std::string homePath;
    std::string libPath;
    std::vector<PakRecord> availablePaks;
    std::vector<LoadedPakRecord> loadedPaks;
    std::vector<PakFileRecord> files;
};

using Timestamp = std::optional<int64_t>;
using Listing = std::optional<std::vector<std::string>>;

using FSGetStateMsg = IPC::SyncMessage<IPC::Id<MAJOR_FILESYSTEM, 0>, IPC::Args<>, IPC::Reply<FileSystemState>>;
/// (path)
using FSHomeFileExistsMsg = IPC::SyncMessage<IPC::Id<MAJOR_FILESYSTEM, 1>, IPC::Args<std::string>, IPC::Reply<bool>>;
/// (path)
using FSHomeTimestampMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_FILESYSTEM, 2>, IPC::Args<std::string>, IPC::Reply<Timestamp>>;
/// (destination, source) -> success
using FSHomeMoveFileMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_FILESYSTEM, 3>, IPC::Args<std::string, std::string>, IPC::Reply<bool>>;
/// (path) -> success
using FSHomeDeleteFileMsg = IPC::SyncMessage<IPC::Id<MAJOR_FILESYSTEM, 4>, IPC::Args<std::string>, IPC::Reply<bool>>;
/// (folder)
using FSHomeListFilesMsg = IPC::SyncMessage<IPC::Id<MAJOR_FILESYSTEM, 5>, IPC::Args<std::string>, IPC::Reply<Listing>>;
/// (folder)
using FSHomeListFilesRecursiveMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_FILESYSTEM, 6>, IPC::Args<std::string>, IPC::Reply<Listing>>;
/// (index of a loaded pak folder, path in it)
using FSPakTimestampMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_FILESYSTEM, 7>, IPC::Args<uint32_t, std::string>, IPC::Reply<Timestamp>>;
/// (index of an available pak, expected checksum, path prefix, loadDeps). A new state shows the outcome.
using FSLoadAvailablePakMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_FILESYSTEM, 8>, IPC::Args<uint32_t, std::optional<uint32_t>, std::string, bool>>;

} // namespace VM

template <>
struct Util::SerializeTraits<VM::PakRecord>
    : Fields<&VM::PakRecord::name, &VM::PakRecord::version, &VM::PakRecord::checksum, &VM::PakRecord::type,
             &VM::PakRecord::path> {};

template <>
struct Util::SerializeTraits<VM::LoadedPakRecord>
    : Fields<&VM::LoadedPakRecord::pak, &VM::LoadedPakRecord::realChecksum, &VM::LoadedPakRecord::timestamp,
             &VM::LoadedPakRecord::file, &VM::LoadedPakRecord::pathPrefix> {};

template <>
struct Util::SerializeTraits<VM::PakFileRecord>
    : Fields<&VM::PakFileRecord::name, &VM::PakFileRecord::pak, &VM::PakFileRecord::position> {};

template <>
struct Util::SerializeTraits<VM::FileSystemState>
    : Fields<&VM::FileSystemState::homePath, &VM::FileSystemState::libPath, &VM::FileSystemState::availablePaks,
             &VM::FileSystemState::loadedPaks, &VM::FileSystemState::files> {};

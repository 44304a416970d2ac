/*
 * Answers a module's file requests by offering the call to a handler for each message, and drops
 * when none has served it. Paths in the home path are put under the modules' folder first, while
 * paks are reached by their index in one of two lists. The handlers keep no state of their own:
 * they work on the engine's pak lists and home path, and a move is counted in the budget passed
 * in.
 */
#include "engine/vm/filesystem_syscalls.h"

#include "abi/filesystem_messages.h"
#include "abi/ipc/dispatcher.h"
#include "common/errors.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_search.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"
#include "engine/filesystem/settings.h"
#include "engine/filesystem/write_budget.h"
#include "engine/vm/game_path.h"

namespace FS {
namespace {

using VM::GamePath;

/// What a file operation gives, or nothing if it fails.
template <typename T>
std::optional<T> Attempt(T (*operation)(std::string_view, std::error_code&), std::string_view path) {
    // The result is given up when err is set, so a failed listing answers nothing, while an empty
    // folder answers an empty list.
    std::error_code err;
    T result = operation(path, err);
    return err ? std::nullopt : std::optional(std::move(result));
}

VM::PakRecord Describe(const PakInfo& pak) {
    using Type = VM::PakRecord::Type;
    return {pak.name, pak.version, pak.checksum, pak.type == PAK_ZIP ? Type::ZIP : Type::FOLDER, pak.path};
}

VM::FileSystemState GetState() {
    VM::FileSystemState state{homePath, libPath};
    for (const PakInfo& pak : availablePaks)
        state.availablePaks.push_back(Describe(pak));
    for (const LoadedPakInfo& pak : PakPath::loadedPaks) {
        // A descriptor of -1 marks a pak without one, which is sent as no handle.
        auto file = pak.fd != -1 ? std::optional(IPC::FileHandle(pak.fd)) : std::nullopt;
        state.loadedPaks.push_back({Describe(pak), pak.realChecksum, pak.timestamp, std::move(file), pak.pathPrefix});
    }
    for (const auto& [folded, location] : PakPath::fileMap)
        state.files.push_back({location.name, location.pak, location.offset});
    return state;
}

/// The file at the destination and the folders on the way to it are made by the module, and counted; the bytes are
/// only renamed, never copied.
bool MoveHomeFile(WriteBudget& writes, std::string_view destination, std::string_view source) {
    const std::string to = GamePath(destination);
    const std::string from = GamePath(source);
    // A missing source is refused first, so it never reaches the budget.
    if (!HomePath::FileExists(from) || !writes.AdmitsFile(to))
        return false;
    std::error_code err;
    HomePath::RenameFile(to, from, err);
    return !err;
}

bool DeleteHomeFile(std::string_view path) {
    std::error_code err;
    HomePath::DeleteFile(GamePath(path), err);
    return !err;
}

VM::Timestamp PakFileTimestamp(uint32_t index, std::string_view path) {
    const std::vector<LoadedPakInfo>& paks = PakPath::loadedPaks;
    // The index comes from the module: with three loaded paks, 3 already answers nothing. So does
    // a pak that isn't a folder, since the time is read from a file on disk under the pak's path.
    if (index >= paks.size() || paks[index].type != PAK_DIR || !Path::IsValid(path, false))
        return std::nullopt;
    return Attempt(RawPath::FileTimestamp, Path::Build(paks[index].path, path));
}

void LoadPak(uint32_t index, std::optional<uint32_t> expectedChecksum, std::string_view pathPrefix, bool loadDeps) {
    // This index counts in availablePaks, unlike that of PakFileTimestamp, which counts in
    // loadedPaks. One out of range is ignored.
    if (index >= availablePaks.size())
        return;
    try {
        // Nothing is returned, so a failure reaches the log but not the module's answer.
        PakPath::InternalLoadPak(availablePaks[index], expectedChecksum, pathPrefix, loadDeps);
    } catch (const std::system_error& error) {
        fsLogs.Warn("Could not load pak %s: %s", availablePaks[index].path, error.what());
    }
}

} // namespace

void HandleFileSystemSyscall(int minor, Util::Reader& reader, IPC::Channel& channel, std::string_view vmName,
                             WriteBudget& writes) {
    IPC::Dispatcher call(IPC::MakeId(VM::MAJOR_FILESYSTEM, minor), reader, channel);
    call.On<VM::FSGetStateMsg>(GetState);
    call.On<VM::FSHomeFileExistsMsg>(VM::GameFileExists);
    call.On<VM::FSHomeTimestampMsg>(
        [](std::string_view path) { return Attempt(HomePath::FileTimestamp, GamePath(path)); });
    call.On<VM::FSHomeMoveFileMsg>([&](std::string_view destination, std::string_view source) {
        return MoveHomeFile(writes, destination, source);
    });
    call.On<VM::FSHomeDeleteFileMsg>(DeleteHomeFile);
    call.On<VM::FSHomeListFilesMsg>([](std::string_view path) { return Attempt(HomePath::ListFiles, GamePath(path)); });
    call.On<VM::FSHomeListFilesRecursiveMsg>(
        [](std::string_view path) { return Attempt(HomePath::ListFilesRecursive, GamePath(path)); });
    call.On<VM::FSPakTimestampMsg>(PakFileTimestamp);
    call.On<VM::FSLoadAvailablePakMsg>(LoadPak);
    if (!call.Served())
        Sys::Drop("Bad filesystem syscall number '%d' for VM '%s'", minor, vmName);
}

} // namespace FS

/*
 * Queues a module's console text, drops with its error messages, and opens, reads, writes and
 * lists files for it. HandleCommonGVMSyscall offers the call to one handler after another, with
 * ServeHandles taking those on handles, and drops when none has served it. Files are opened in the
 * owner's name, those for writing with the start's budget, and a handle that the module sends back
 * passes an ownership check before use. Buffer sizes are checked before memory is set aside.
 */
#include "engine/vm/legacy_syscalls.h"

#include "abi/common_messages.h"
#include "abi/ipc/dispatcher.h"
#include "common/errors.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/pak_search.h"
#include "engine/vm/game_path.h"

namespace VM {
namespace {

/// The largest buffer that a module may ask to have filled. The answer must still fit in a message.
constexpr int MAX_BUFFER_SIZE = IPC::MAX_MESSAGE_SIZE / 2;

// The defaults are the answer to a failed open: result -1 and no handle.
struct OpenedFile {
    int result = -1;
    fileHandle_t handle = 0;
};

size_t CheckedBufferSize(int size) {
    // Negative sizes are refused before the conversion to size_t, which would turn -1 into a huge
    // number. MAX_BUFFER_SIZE itself is allowed.
    if (size < 0 || size > MAX_BUFFER_SIZE)
        Sys::Drop("VM asked for a buffer of %d bytes", size);
    return size;
}

OpenedFile OpenedForWriting(fileHandle_t handle) {
    // Zero stands for no handle and gives the result -1; another handle gives 0.
    return {handle != 0 ? 0 : -1, handle};
}

/// The handle is the module's from the start, in its share of the handles.
OpenedFile FS_Game_FOpenFileByMode(std::string_view name, bool wantHandle, FileMode mode, FS::Owner owner,
                                   FS::WriteBudget& writes) {
    const std::string path = GamePath(name);
    switch (mode) {
    case FileMode::READ: {
        OpenedFile file;
        // When no handle is wanted, the result is 1 or 0 for whether the file exists, and handle
        // stays 0. GameFileExists gets name, not path, because it adds the folder itself.
        file.result = wantHandle ? FS_SV_FOpenFileRead(path, &file.handle, owner) : GameFileExists(name);
        return file;
    }
    case FileMode::WRITE:
    case FileMode::WRITE_VIA_TEMPORARY: {
        const bool viaTemporary = mode == FileMode::WRITE_VIA_TEMPORARY;
        return OpenedForWriting(FS_FOpenFileWrite_internal(path, viaTemporary, owner, &writes));
    }
    case FileMode::APPEND:
    case FileMode::APPEND_FLUSHED:
        return OpenedForWriting(FS_FOpenFileAppend(path, mode == FileMode::APPEND_FLUSHED, owner, &writes));
    }
    Sys::Drop("FS_Game_FOpenFileByMode: bad mode %s", mode);
}

/// What it holds is in the module's share of what files of paks may hold, never in the engine's.
OpenedFile OpenPakFile(std::string_view path, FS::Owner owner) {
    OpenedFile file;
    if (FS::PakPath::FileExists(path))
        file.result = FS_FOpenFileRead(path, &file.handle, owner);
    return file;
}

std::pair<std::string, int> ReadFile(fileHandle_t handle, int length) {
    std::string data(CheckedBufferSize(length), '\0');
    const int result = FS_Read(data.data(), length, handle);
    // A read of 40 bytes out of 100 asked for cuts data to 40. A negative result gives empty data
    // and is still passed on, so the module can tell an error from a read of nothing.
    data.resize(std::max(result, 0));
    return {std::move(data), result};
}

/// The count, and a buffer of the matching names that fit, each ended by a zero byte.
std::pair<int, std::string> ListFiles(std::string_view folder, std::string_view extension, int bufferSize,
                                      bool recursive) {
    const size_t capacity = CheckedBufferSize(bufferSize);
    std::vector<std::string> names;
    if (folder != "$modlist") {
        names = recursive ? FS::PakPath::ListFilesRecursive(folder) : FS::PakPath::ListFiles(folder);
        // An error in the home path isn't passed on, and the names from the paks still count. A
        // name found in both places is listed twice.
        std::error_code ignored;
        for (std::string& name : FS::HomePath::ListFiles(GamePath(folder), ignored))
            names.push_back(std::move(name));
    }

    // Folder names end in a slash, so the extension / asks for folders and gives their names
    // without it. An empty extension matches files but no folders.
    const bool foldersOnly = extension == "/";
    int count = 0;
    std::string buffer;
    for (std::string_view name : names) {
        if (!name.ends_with(extension) || name.ends_with('/') != foldersOnly)
            continue;
        if (foldersOnly)
            name.remove_suffix(1);
        // With room for 10 bytes, a.cfg takes 6 and b.cfg would bring it to 12, so the count is 1.
        // The listing stops there, even if a later name is shorter.
        if (buffer.size() + name.size() + 1 > capacity)
            break;
        buffer.append(name).push_back('\0');
        ++count;
    }
    // Filled up with zero bytes to the size asked for.
    buffer.resize(capacity);
    return {count, std::move(buffer)};
}

bool LoadPak(std::string_view name, std::string_view prefix) {
    const FS::PakInfo* pak = FS::FindPak(name);
    std::error_code err;
    if (pak)
        FS::PakPath::InternalLoadPak(*pak, std::nullopt, prefix, false, err);
    return pak && !err;
}

void ServeHandles(IPC::Dispatcher& call, FS::Owner owner, FS::WriteBudget& writes) {
    const auto reply = [](OpenedFile file) { return std::pair{file.result, file.handle}; };
    const auto own = [&](fileHandle_t handle) {
        // Runs while the arguments are made, so before the file function gets the handle.
        FS_CheckOwnership(handle, owner);
        return handle;
    };

    call.On<FSFOpenFileMsg>([&](std::string_view path, bool wantHandle, FileMode mode) {
        return reply(FS_Game_FOpenFileByMode(path, wantHandle, mode, owner, writes));
    });
    call.On<FSOpenPakFileMsg>([&](std::string_view path) { return reply(OpenPakFile(path, owner)); });
    call.On<FSReadMsg>([&](int handle, int length) { return ReadFile(own(handle), length); });
    call.On<FSWriteMsg>([&](int handle, std::string_view data) { return FS_Write(data, own(handle)); });
    call.On<FSSeekMsg>(
        [&](int handle, int offset, int origin) { return FS_Seek(own(handle), offset, fsOrigin_t{origin}); });
    call.On<FSTellMsg>([&](int handle) { return static_cast<int>(FS_FTell(own(handle))); });
    call.On<FSFileLengthMsg>([&](int handle) { return static_cast<int>(FS_FileLength(own(handle))); });
    call.On<FSFCloseFileMsg>([&](int handle) { FS_FCloseFile(own(handle)); });
}

} // namespace

void HandleCommonGVMSyscall(int minor, Util::Reader& reader, IPC::Channel& channel, ModuleEnvironment& environment,
                            FS::Owner owner, FS::WriteBudget& writes) {
    const std::string_view vmName = environment.Module();
    IPC::Dispatcher call(IPC::MakeId(MAJOR_LEGACY, minor), reader, channel);
    call.On<ErrorMsg>([&](std::string_view message) { Sys::Drop("%s VM: %s", vmName, message); });
    call.On<SendConsoleCommandMsg>([&](std::string_view text) { environment.Queue(text, false, true); });
    ServeHandles(call, owner, writes);
    call.On<FSGetFileListMsg>([](const auto&... arguments) { return ListFiles(arguments..., false); });
    call.On<FSGetFileListRecursiveMsg>([](const auto&... arguments) { return ListFiles(arguments..., true); });
    call.On<FSFindPakMsg>([](std::string_view name) { return FS::FindPak(name) != nullptr; });
    call.On<FSLoadPakMsg>(LoadPak);
    if (!call.Served())
        Sys::Drop("Bad common syscall number '%d' for VM '%s'", minor, vmName);
}

} // namespace VM

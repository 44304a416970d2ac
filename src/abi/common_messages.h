#pragma once

#include "abi/ipc/shared_memory.h"
#include "abi/protocol.h"

// The messages that both gamelogic modules exchange with the engine, other than those of
// filesystem_messages.h.
namespace VM {

/// Candidates, each with its description.
using Completions = std::vector<std::pair<std::string, std::string>>;

/// With WRITE_VIA_TEMPORARY the old file stays until the handle is closed.
enum class FileMode : int32_t { READ, WRITE, APPEND, APPEND_FLUSHED, WRITE_VIA_TEMPORARY };

// From the engine.

/// (escaped command line)
using ExecuteCommandMsg = IPC::SyncMessage<IPC::Id<MAJOR_COMMAND, 0>, IPC::Args<std::string>>;
/// (argument number, escaped command line, prefix)
using CompleteCommandMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_COMMAND, 1>, IPC::Args<int32_t, std::string, std::string>, IPC::Reply<Completions>>;
/// (name, value) -> (accepted, the cvar's description or why not)
using OnValueChangedMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_CVAR, 0>, IPC::Args<std::string, std::string>, IPC::Reply<bool, std::string>>;

// From a module: errors, console text and files by handle.

/// (message). It ends the game, and is never answered.
using ErrorMsg = IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 0>, IPC::Args<std::string>>;
/// (text)
using SendConsoleCommandMsg = IPC::Message<IPC::Id<MAJOR_LEGACY, 1>, IPC::Args<std::string>>;
/// (path below "game", wantHandle, mode) -> (length when reading, else 0; -1 on failure, handle)
using FSFOpenFileMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 2>, IPC::Args<std::string, bool, FileMode>, IPC::Reply<int32_t, int32_t>>;
/// (path) -> (length or -1, handle)
using FSOpenPakFileMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 3>, IPC::Args<std::string>, IPC::Reply<int32_t, int32_t>>;
/// (handle, length) -> (data, result)
using FSReadMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 4>, IPC::Args<int32_t, int32_t>, IPC::Reply<std::string, int32_t>>;
/// (handle, data) -> result
using FSWriteMsg = IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 5>, IPC::Args<int32_t, std::string>, IPC::Reply<int32_t>>;
/// (handle, offset, origin) -> result
using FSSeekMsg = IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 6>, IPC::Args<int32_t, int32_t, int32_t>, IPC::Reply<int32_t>>;
/// (handle) -> position
using FSTellMsg = IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 7>, IPC::Args<int32_t>, IPC::Reply<int32_t>>;
/// (handle) -> length
using FSFileLengthMsg = IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 8>, IPC::Args<int32_t>, IPC::Reply<int32_t>>;
/// (handle)
using FSFCloseFileMsg = IPC::Message<IPC::Id<MAJOR_LEGACY, 9>, IPC::Args<int32_t>>;
/// (folder, extension, bufferSize) -> (count, the whole buffer: names that each end in a zero byte)
using FSGetFileListMsg = IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 10>, IPC::Args<std::string, std::string, int32_t>,
                                          IPC::Reply<int32_t, std::string>>;
/// The same, with the subfolders of the paks.
using FSGetFileListRecursiveMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 11>, IPC::Args<std::string, std::string, int32_t>,
                     IPC::Reply<int32_t, std::string>>;
/// (name) -> found
using FSFindPakMsg = IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 12>, IPC::Args<std::string>, IPC::Reply<bool>>;
/// (name, prefix of the files to add) -> loaded
using FSLoadPakMsg = IPC::SyncMessage<IPC::Id<MAJOR_LEGACY, 13>, IPC::Args<std::string, std::string>, IPC::Reply<bool>>;

// From a module: what the sandbox keeps it from doing by itself.

/// (size)
using CreateSharedMemoryMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_MISC, 0>, IPC::Args<uint32_t>, IPC::Reply<IPC::SharedMemory>>;
/// (dump)
using CrashDumpMsg = IPC::SyncMessage<IPC::Id<MAJOR_MISC, 1>, IPC::Args<Bytes>>;

// From a module: commands, cvars and the log.

/// (name, description)
using AddCommandMsg = IPC::Message<IPC::Id<MAJOR_COMMAND, 0>, IPC::Args<std::string, std::string>>;
/// (name)
using RemoveCommandMsg = IPC::Message<IPC::Id<MAJOR_COMMAND, 1>, IPC::Args<std::string>>;
/// (text), for whoever ran the current command
using EnvPrintMsg = IPC::Message<IPC::Id<MAJOR_COMMAND, 2>, IPC::Args<std::string>>;
/// (text, parseCvars)
using EnvExecuteAfterMsg = IPC::Message<IPC::Id<MAJOR_COMMAND, 3>, IPC::Args<std::string, bool>>;

/// (name, description, flags, default value)
using RegisterCvarMsg =
    IPC::SyncMessage<IPC::Id<MAJOR_CVAR, 0>, IPC::Args<std::string, std::string, int32_t, std::string>>;
/// (name) -> value
using GetCvarMsg = IPC::SyncMessage<IPC::Id<MAJOR_CVAR, 1>, IPC::Args<std::string>, IPC::Reply<std::string>>;
/// (name, value)
using SetCvarMsg = IPC::SyncMessage<IPC::Id<MAJOR_CVAR, 2>, IPC::Args<std::string, std::string>>;
/// (name, flags) -> found
using AddCvarFlagsMsg = IPC::SyncMessage<IPC::Id<MAJOR_CVAR, 3>, IPC::Args<std::string, int32_t>, IPC::Reply<bool>>;

/// (line, targets: 1 the console, 2 the terminal, 4 the log file)
using DispatchLogEventMsg = IPC::Message<IPC::Id<MAJOR_LOG, 0>, IPC::Args<std::string, int32_t>>;

// From a module: its command buffer.

/// (the region of a new, empty ring)
using CG_CMD_BUFFER_SET_MEMORY = IPC::SyncMessage<IPC::Id<MAJOR_COMMAND_BUFFER, 0>, IPC::Args<IPC::SharedMemory>>;
/// Runs every record written so far.
using CG_CMD_BUFFER_CONSUME = IPC::SyncMessage<IPC::Id<MAJOR_COMMAND_BUFFER, 1>>;

} // namespace VM

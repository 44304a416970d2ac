#pragma once

#include "abi/protocol.h"

// The messages of "scripted", a module that does what a test tells it to, well or badly.
namespace Scripted {

using PingMsg = IPC::SyncMessage<IPC::Id<VM::MAJOR_GAME, 0>>;

/// (the bytes of a syscall, whether to await an answer) -> the answer's bytes after its id
using RelayMsg = IPC::SyncMessage<IPC::Id<VM::MAJOR_GAME, 1>, IPC::Args<Bytes, bool>, IPC::Reply<Bytes>>;

/// (the name of one of the module's acts, and its arguments) -> what came of it
using ActMsg = IPC::SyncMessage<IPC::Id<VM::MAJOR_GAME, 2>, IPC::Args<std::string>, IPC::Reply<std::string>>;

/// (milliseconds) -> (): the module asks its host for work that takes that long, as loading what it needs takes an
/// engine.
using SlowWorkMsg = IPC::SyncMessage<IPC::Id<VM::MAJOR_GAME, 1>, IPC::Args<int32_t>>;

/// What the module puts in its command buffer.
using QueuedMsg = IPC::Message<IPC::Id<VM::MAJOR_GAME, 0>, IPC::Args<std::string>>;

} // namespace Scripted

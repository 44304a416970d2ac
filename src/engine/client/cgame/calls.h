#pragma once

#include "abi/ipc/dispatcher.h"

// The handlers of cgame's own calls (abi/cgame_syscalls.h). Each function serves the call if it is one of its group.
namespace CGameCall {

// Calls that arrive on the channel.
void ServeGameState(IPC::Dispatcher& call);
void ServeAssets(IPC::Dispatcher& call);
void ServeWorld(IPC::Dispatcher& call);
void ServeInput(IPC::Dispatcher& call);
void ServeSound(IPC::Dispatcher& call);
void ServeBrowser(IPC::Dispatcher& call);
void ServeModels(IPC::Dispatcher& call);

/// Runs a record of the command buffer. False if the id is not that of a queued call.
bool RunQueued(uint32_t id, Util::Reader& reader);
/// The sound records of the command buffer.
void ServeQueuedSound(IPC::Dispatcher& call);
/// The scene records of the command buffer.
void ServeScene(IPC::Dispatcher& call);

} // namespace CGameCall

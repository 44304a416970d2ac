#pragma once

#include "abi/client_state.h"
#include "abi/gl_config.h"
#include "abi/key.h"
#include "abi/netcode_message.h"

// What the client says to cgame, beyond what both modules have in common. cgame's own calls are in cgame_syscalls.h.
//
// The module starts afresh for the menu, for every map and after every restart of the renderer. It gets
// CGameStaticInitMsg and CGameRocketInitMsg; on entering a map, CGameInitMsg and CGameGetNetcodeTables. A frame is
// CGameDrawFrameMsg, in a map only, and then CGameRocketFrameMsg. Input arrives between frames.
namespace VM {

template <int Minor>
using CGameId = IPC::Id<MAJOR_GAME, Minor>;

/// (the engine's clock in milliseconds)
using CGameStaticInitMsg = IPC::SyncMessage<CGameId<0>, IPC::Args<int32_t>>;
/// (number of the last server message, client number, window, config strings). Snapshots have higher numbers.
using CGameInitMsg = IPC::SyncMessage<CGameId<1>, IPC::Args<int32_t, int32_t, glconfig_t, ConfigStrings>>;
using CGameShutdownMsg = IPC::SyncMessage<CGameId<2>>;
/// () -> (the fields of its player state, the state's size): the message that both modules answer alike.
using CGameGetNetcodeTables = GetNetcodeTablesMsg;
/// (the server time to show, a demo is playing)
using CGameDrawFrameMsg = IPC::SyncMessage<CGameId<3>, IPC::Args<int32_t, bool>>;
/// (key, repeat) -> consumed. One press can come twice: as a character or key number, then as a scan code.
using CGameKeyDownEventMsg = IPC::SyncMessage<CGameId<4>, IPC::Args<Keyboard::Key, bool>, IPC::Reply<bool>>;
using CGameKeyUpEventMsg = IPC::SyncMessage<CGameId<5>, IPC::Args<Keyboard::Key>>;
/// (dx, dy), under KEYCATCH_UI_MOUSE
using CGameMouseEventMsg = IPC::SyncMessage<CGameId<6>, IPC::Args<int32_t, int32_t>>;
/// (x, y) in window pixels
using CGameMousePosEventMsg = IPC::SyncMessage<CGameId<7>, IPC::Args<int32_t, int32_t>>;
/// (code point), even while the console takes it too
using CGameCharacterEventMsg = IPC::SyncMessage<CGameId<8>, IPC::Args<int32_t>>;
/// Starts the user interface.
using CGameRocketInitMsg = IPC::SyncMessage<CGameId<9>, IPC::Args<glconfig_t>>;
/// Draws the user interface.
using CGameRocketFrameMsg = IPC::SyncMessage<CGameId<10>, IPC::Args<cgClientState_t>>;
/// (a line that was logged while the console is closed)
using CGameConsoleLineMsg = IPC::SyncMessage<CGameId<11>, IPC::Args<std::string>>;
/// (the window has the focus and the console is closed)
using CGameFocusEventMsg = IPC::SyncMessage<CGameId<12>, IPC::Args<bool>>;

} // namespace VM

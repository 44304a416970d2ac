/*
 * Runs the cgame module: starts and stops it, passes it input, frames and console lines, and
 * routes the calls it makes back to the engine. Messages to the module mostly go through
 * SendIfRunning, so callers need not check whether one is loaded. The functions at the end take a
 * connection through its states: CL_InitCGame goes from LOADING to PRIMED while the module sets up
 * the map, and CL_FirstSnapshot makes it ACTIVE and ties the server's clock to the local one.
 */
#include "engine/client/cgame/cgame_vm.h"

#include "abi/cgame_messages.h"
#include "common/errors.h"
#include "common/info_string.h"
#include "common/limits.h"
#include "common/text.h"
#include "engine/client/buttons.h"
#include "engine/client/cgame/calls.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/mumble_link.h"
#include "engine/client/re.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/filesystem/held_memory.h"
#include "engine/network/delta.h"
#include "engine/sys/input/input.h"
#include "engine/sys/input/key_state.h"

CGameVM cgvm;

namespace {

/// Commands to run at the first snapshot. Registered, so that a server's system info cannot set it, and the engine's,
/// since they run as the user's.
cvar_t* const activeAction = Cvar_Get("activeAction", "", Cvar::TEMPORARY);

} // namespace

CGameVM::CGameVM() : VMBase("cgame", Cvar::CHEAT) {}

void CGameVM::Start() {
    // The old services go first, so that they take no name of the new module with them.
    services_.reset();
    // Outside a game the module comes from the user's own paks, and is the menu.
    const Trust::Maker kind = cls.state >= ConnectionState::CONNECTED ? Trust::Maker::CGAME : Trust::Maker::MENU;
    // Has to exist before the module is created, since Syscall hands calls to it without a check.
    services_ = std::make_unique<VM::CommonVMServices>(*this, kind, FS::Owner::CGAME, Cmd::FLAG_CGAME);
    Create();
    SendMsg<VM::CGameStaticInitMsg>(Sys::Milliseconds());
}

void CGameVM::Shutdown() {
    // A second shutdown, or one without a module, does nothing.
    if (!IsActive())
        return;
    // A drop raised while the module shuts down is only logged, so that the module and its
    // services are still freed.
    try {
        SendMsg<VM::CGameShutdownMsg>();
    } catch (const Sys::DropErr& drop) {
        Log::Notice("Error during cgame shutdown: %s", drop.message);
    }
    // The module goes before the services, which its calls may need up to the end.
    Free();
    services_.reset();
}

template <typename Msg, typename... Values>
void CGameVM::SendIfRunning(const Values&... values) {
    if (IsActive())
        SendMsg<Msg>(values...);
}

void CGameVM::CGameRocketInit() {
    SendIfRunning<VM::CGameRocketInitMsg>(cls.glconfig);
}

void CGameVM::CGameRocketFrame() {
    cgClientState_t state{};
    state.connectionState = cls.state;
    state.connectAttempts = clc.connectPacketCount;
    state.playerClientNumber = cl.snap.ps.clientNum;
    // Both texts are cut to the fixed arrays of the state.
    G_strncpyz(state.serverAddress, cls.servername);
    G_strncpyz(state.serverMessage, clc.serverMessage);
    // Tested apart from the module, since this also runs before the first Start and after a
    // shutdown.
    if (services_)
        services_->FlushLog();
    SendIfRunning<VM::CGameRocketFrameMsg>(state);
}

bool CGameVM::CGameKeyDownEvent(Keyboard::Key key, bool repeat) {
    // False, as for a key that the module did not use, if the key is invalid or no module runs.
    return key.IsValid() && IsActive() && SendMsg<VM::CGameKeyDownEventMsg>(key, repeat);
}

void CGameVM::CGameKeyUpEvent(Keyboard::Key key) {
    if (key.IsValid())
        SendIfRunning<VM::CGameKeyUpEventMsg>(key);
}

void CGameVM::CGameMouseEvent(int dx, int dy) {
    SendIfRunning<VM::CGameMouseEventMsg>(dx, dy);
}

void CGameVM::CGameMousePosEvent(int x, int y) {
    SendIfRunning<VM::CGameMousePosEventMsg>(x, y);
}

void CGameVM::CGameCharacterEvent(int codePoint) {
    SendIfRunning<VM::CGameCharacterEventMsg>(codePoint);
}

void CGameVM::CGameConsoleLine(std::string_view line) {
    SendIfRunning<VM::CGameConsoleLineMsg>(line);
}

void CGameVM::CGameFocusEvent(bool focused) {
    SendIfRunning<VM::CGameFocusEventMsg>(focused);
}

void CGameVM::Syscall(uint32_t id, Util::Reader reader, IPC::Channel& channel) {
    // For the length of this call, file reads count as cgame's.
    const FS::ReadingFor reading(FS::Owner::CGAME);
    const int major = CheckedMajor(id);
    const int minor = IPC::MinorOf(id);
    if (major == VM::MAJOR_GAME)
        GVMSyscall(minor, reader, channel);
    else if (major == VM::MAJOR_COMMAND_BUFFER)
        cmdBuffer_.Syscall(minor, reader, channel);
    else
        services_->Syscall(major, minor, std::move(reader), channel);
}

void CGameVM::GVMSyscall(int minor, Util::Reader& reader, IPC::Channel& channel) {
    // The call is offered to each group in turn, and a group serves it only if the id is one of
    // its own. An id that no group knows drops the game below.
    IPC::Dispatcher call(IPC::MakeId(VM::MAJOR_GAME, minor), reader, channel);
    CGameCall::ServeGameState(call);
    CGameCall::ServeAssets(call);
    CGameCall::ServeWorld(call);
    CGameCall::ServeInput(call);
    CGameCall::ServeSound(call);
    CGameCall::ServeBrowser(call);
    CGameCall::ServeModels(call);
    if (!call.Served())
        Sys::Drop("Bad CGame GVM syscall minor number: %d", minor);
}

void CGameVM::CmdBuffer::HandleCommandBufferSyscall(int major, int minor, Util::Reader& reader) {
    // Only cgame's own calls may be queued in the command buffer; a record for any other service
    // is refused.
    if (major != VM::MAJOR_GAME)
        Sys::Drop("Bad major CGame Command Buffer number: %d", major);
    if (!CGameCall::RunQueued(IPC::MakeId(major, minor), reader))
        Sys::Drop("Bad minor CGame GVM Command Buffer number: %d", minor);
}

// Prepares a module that is already running for the map in the game state; without one, nothing
// happens and the state stays as it was.
void CL_InitCGame() {
    if (!cgvm.IsActive())
        return;
    const int startTime = Sys::Milliseconds();
    if (com_cl_running && com_cl_running->intValue)
        Con_Close();
    // The map name "atrium" gives "maps/atrium.bsp". The cut leaves room for a terminator within
    // MAX_GPATH.
    cl.mapname =
        Str::Format("maps/%s.bsp", Info_ValueForKey(cl.gameState[CS_SERVERINFO], "mapname")).substr(0, MAX_GPATH - 1);

    // Set before the init message, so that the state is LOADING while the module works on it.
    cls.state = ConnectionState::LOADING;
    cgvm.SendMsg<VM::CGameInitMsg>(clc.serverMessageSequence, clc.clientNum, cls.glconfig, cl.gameState);
    auto [fields, playerStateSize] = cgvm.SendMsg<VM::CGameGetNetcodeTables>();
    // The layout of the player state comes from the module, so it must be in place before the
    // state becomes PRIMED.
    MSG_InitNetcodeTables(std::move(fields), playerStateSize);
    cls.state = ConnectionState::PRIMED;
    Log::Debug("CL_InitCGame: %5.2fs", (Sys::Milliseconds() - startTime) * 0.001);

    re.EndRegistration();
    // What was pressed while the map loaded must not move the player, and the next frame reports the focus anew.
    dropInput = true;
    in_focus = false;
    // Clears the buttons and the queued releases, then the key states, so that neither keeps a key
    // that the other has forgotten.
    CL_ClearInput();
    Key_ClearStates();
}

void CL_ShutdownCGame() {
    cgvm.Shutdown();
    cls.cgameStarted = false;
}

void CL_CGameRendering() {
    if (cgvm.IsActive())
        cgvm.SendMsg<VM::CGameDrawFrameMsg>(cl.serverTime, clc.demoplaying);
}

void CL_FirstSnapshot() {
    // A snapshot with this flag does not start the game; the connection state is left for a later
    // one.
    if (cl.snap.snapFlags & SNAPFLAG_NOT_ACTIVE)
        return;
    cls.state = ConnectionState::ACTIVE;

    // Server time 50000 at local time 20000 gives a delta of 30000, which turns local time into
    // server time.
    cl.serverTimeDelta = cl.snap.serverTime - cls.realtime;
    cl.oldServerTime = cl.snap.serverTime;
    clc.timeDemoBaseTime = cl.snap.serverTime;

    // Works on a copy, because the variable is emptied below so that the commands run only once.
    if (const std::string action = activeAction->text; !action.empty()) {
        Cmd::BufferCommandText(action, true);
        Cvar::SetValue("activeAction", "");
    }

    // Opened only if it is not open yet, so a later first snapshot keeps an existing link. A
    // failure is just reported.
    if (cl_useMumble->intValue != 0 && !lm.IsOpen()) {
        Log::Notice(lm.Open() ? "Mumble: Linking to Mumble application okay"
                              : "Mumble: Linking to Mumble application failed");
    }

    // The server is to hear the user info again.
    cvar_modifiedFlags |= Cvar::USER_INFO;
}

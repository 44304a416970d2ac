#pragma once

#include "abi/key.h"
#include "engine/vm/command_buffer_host.h"
#include "engine/vm/common_services.h"
#include "engine/vm/vm_base.h"

/// The client's side of cgame, the module that draws the game and its whole user interface. Each CGame... function
/// sends the message of its name (abi/cgame_messages.h), does nothing while no module runs, and drops if the module
/// fails.
class CGameVM : public VM::VMBase {
public:
    CGameVM();

    /// Starts the module. The renderer must be running.
    void Start();
    /// Lets the module finish, and stops it even if that fails.
    void Shutdown();

    void CGameRocketInit();
    void CGameRocketFrame();
    /// Whether the module consumed the key. An invalid key is not sent.
    bool CGameKeyDownEvent(Keyboard::Key key, bool repeat);
    void CGameKeyUpEvent(Keyboard::Key key);
    void CGameMouseEvent(int dx, int dy);
    void CGameMousePosEvent(int x, int y);
    void CGameCharacterEvent(int codePoint);
    void CGameConsoleLine(std::string_view line);
    void CGameFocusEvent(bool focused);

    /// The engine's side of the module's queue of drawing and sound calls.
    class CmdBuffer : public IPC::CommandBufferHost {
    public:
        CmdBuffer() : CommandBufferHost("client") {}

    private:
        void HandleCommandBufferSyscall(int major, int minor, Util::Reader& reader) override;
    };

    /// Where the module's commands run, and what it makes runs later: the cgame's while none runs.
    VM::ModuleEnvironment& Environment() {
        return services_ ? services_->Environment() : VM::ModuleEnvironment::Of(Trust::Maker::CGAME);
    }

    /// Serves one call of the module. `reader` stands after the id.
    void Syscall(uint32_t id, Util::Reader reader, IPC::Channel& channel) override;

private:
    void ReleaseModuleMemory() override { cmdBuffer_.Release(); }
    template <typename Msg, typename... Values>
    void SendIfRunning(const Values&... values);
    static void GVMSyscall(int minor, Util::Reader& reader, IPC::Channel& channel);

    std::unique_ptr<VM::CommonVMServices> services_;
    CmdBuffer cmdBuffer_;
};

extern CGameVM cgvm;

/// Has the running module load the map of the game state, and leaves the client primed.
void CL_InitCGame();

/// Ends the module, if one runs, and forgets that it entered the map. Never drops.
void CL_ShutdownCGame();

/// Makes the client active on the first snapshot that the server marks active.
void CL_FirstSnapshot();

/// Has the module draw the game at the client's server time.
void CL_CGameRendering();

/// Records the player's team, chooses its key bindings and runs "teamconfig.cfg", unless the connection has recorded
/// this team already.
void CL_OnTeamChanged(int team);

#include <SDL.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>

#include "common/cvar_flags.h"
#include "common/errors.h"
#include "common/product.h"
#include "engine/app/application.h"
#include "engine/app/config_files.h"
#include "engine/app/event_loop.h"
#include "engine/app/frame.h"
#include "engine/app/locale.h"
#include "engine/app/platform.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/enter_game.h"
#include "engine/client/hunk_users.h"
#include "engine/client/re.h"
#include "engine/client/start_up.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/hunk.h"
#include "engine/core/legacy_command.h"
#include "engine/core/log.h"
#include "engine/core/process.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_sets.h"
#include "engine/network/config.h"
#include "engine/network/netchan.h"
#include "engine/network/packet.h"
#include "engine/server/cvars.h"
#include "engine/server/masters.h"
#include "engine/server/server.h"
#include "engine/sys/input/input.h"
#include "engine/sys/input/key_state.h"
#include "engine/sys/window/window.h"

namespace Application {
namespace {

constexpr size_t MAX_COMMAND_NAME = 1023;

/// The game's client, together with a server that the player can start.
class ClientApplication final : public Application {
public:
    ClientApplication();

    void LoadInitialConfig(bool resetConfig) override;
    void Initialize() override;
    void Frame() override;
    void OnDrop(bool error, std::string_view message) override;
    void Shutdown(bool error, std::string_view message) override;
    void OnUnhandledCommand(const Cmd::Args& args) override;
};

#ifndef __SANITIZE_ADDRESS__
/// The engine, while one of its threads shows an error box.
std::atomic<pid_t> boxOwner = 0;

/// SDL draws the box in a child that it forks. A forced shutdown ends the engine while the box waits, and the child
/// must then go too, not wait on with nobody to read it.
void EndWithTheEngine() {
    if (boxOwner == 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != boxOwner)
        _exit(EXIT_FAILURE);
}
#endif

/// Without a display there is no box, and the log has to do. Off the main thread, which may be using the window, the
/// box stands alone. SDL draws the box in a child that it forks and that allocates; under the address sanitizer, whose
/// allocator is not made safe for fork, that child can wait for ever on a lock that another thread held, so such a
/// build shows no box.
void ShowErrorBox(std::string_view message) {
#ifndef __SANITIZE_ADDRESS__
    static const bool bound = pthread_atfork(nullptr, nullptr, EndWithTheEngine) == 0;
    boxOwner = bound ? getpid() : 0;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(PRODUCT_NAME).c_str(), std::string(message).c_str(),
                             Sys::OnMainThread() ? GLimp_Window() : nullptr);
    boxOwner = 0;
#else
    (void)message;
#endif
}

template <typename Step>
void IgnoreDrops(Step step) {
    try {
        step();
    } catch (const Sys::DropErr&) {
    }
}

ClientApplication::ClientApplication() {
    isClient = Com_IsClient();
    acceptsConnectUri = true;
    defaultHomePath = Sys::DefaultHomePath();
}

void ClientApplication::LoadInitialConfig(bool resetConfig) {
    FS_LoadBasePak();

    Cmd_AddCommand("setkeydata", Key_SetKeyData_f, Cmd::FLAG_GAME);
    Cmd::BufferCommandText("preset default.cfg");
    if (resetConfig)
        return;
    Cmd::BufferCommandText("exec -f autogen.cfg");
    if (isClient)
        Cmd::BufferCommandText("exec -f keybindings.cfg");
    Cmd::BufferCommandText("exec -f autoexec.cfg");
}

void ClientApplication::Initialize() {
    Hunk_Init();
    Sys::ChooseLanguage();

    // What was just read from the configuration files need not be written back.
    cvar_modifiedFlags &= ~Cvar::ARCHIVE_FLAGS;
    Com_RegisterFrameCvars();
    Com_RegisterConfigCommands();
    Cmd_AddCommand("in_restart", IN_Restart);
    Cvar_Get("version", Sys::VersionString(), Cvar::READ_ONLY | Cvar::SERVER_INFO);
    Netchan_Init();
    SV_Setup();
    Net::serverHooks.running = SV_Running;
    Net::serverHooks.networkChanged = [] { SV_ResolveMasterServers(0); };
    Net::packetHandlers.server = Com_TimedServerPacket;
    Net::packetHandlers.client = CL_PacketEvent;
    localClientHooks.mapLoading = CL_MapLoading;
    clientHooks.eventLoop = Com_EventLoop;
    svHooks.botDebugDraw = [](Bytes commands) {
        if (re.SendBotDebugDrawCommands)
            re.SendBotDebugDrawCommands(std::move(commands));
    };
    CL_Setup();
    NET_Config(true);
    Cmd_AddCommand("net_restart", NET_Restart_f);

    com_frameTime = Sys::Milliseconds();
    com_fullyInitialized = true;
    Log::Notice("--- Common Initialization Complete ---");
    CL_StartHunkUsers();
}

void ClientApplication::Frame() {
    Com_Frame();
    Application::Frame();
}

void ClientApplication::OnDrop(bool error, std::string_view message) {
    FS::PakPath::ClearPaks();
    FS_LoadBasePak();
    SV_Shutdown(Str::Format("Server %s: %s", error ? "crashed" : "shutdown", message));
    CL_Disconnect(true);
    CL_ShutdownAll();

    if (error)
        Cvar::SetValue("com_errorMessage", Str::Format("^3%s", message));
    CL_StartHunkUsers();
}

void ClientApplication::Shutdown(bool error, std::string_view message) {
    if (error && !Sys::ErrorIsForced())
        ShowErrorBox(message);

    // Another thread leaves the server, the client, the sockets, the hunk and the window, which the main thread may be
    // using, to the exit.
    if (!Sys::OnMainThread())
        return;
    if (com_cl_running && com_cl_running->intValue)
        CL_Shutdown();
    const std::string reason = error ? Str::Format("Server fatal error: %s", message) : std::string(message);
    if (Sys::PedanticShutdown()) {
        IgnoreDrops([&] { SV_Shutdown(reason); });
        IgnoreDrops([] { NET_Config(false); });
        Hunk_Shutdown();
    } else {
        IgnoreDrops([&] { SV_FastShutdown(reason); });
    }
    // A crash may have come from inside the driver, which must not be called again: neither the context nor the
    // display, whose closing the driver takes part in, is touched, and the end of the process lets both go.
    if (Sys::processCrashed)
        return;
    GLimp_DeleteContextForExit();
    SDL_Quit();
}

void ClientApplication::OnUnhandledCommand(const Cmd::Args& args) {
    const std::string name = args.Argc() > 0 ? args.Argv(0).substr(0, MAX_COMMAND_NAME) : "";
    // The release of any key that is bound to a "+" command.
    if (name.starts_with('-'))
        return;
    // What the engine does not know may be the game's: a connected client hands it to the server.
    if (!name.empty() && !name.starts_with('+') && !clc.demoplaying && cls.state >= ConnectionState::CONNECTED) {
        std::string text = args.Argc() == 1 ? name : args.EscapedArgs(0);
        text.erase(text.begin(), std::ranges::find_if(text, [](unsigned char c) { return c >= '!'; }));
        if (!text.empty())
            CL_QueueReliableCommand(text);
        return;
    }
    Log::Notice("Unknown command \"%s\"", name);
}

} // namespace

Application& GetApp() {
    static ClientApplication application;
    return application;
}

} // namespace Application

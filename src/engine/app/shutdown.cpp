#include "engine/app/shutdown.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/app/application.h"
#include "engine/app/config_files.h"
#include "engine/app/log_file.h"
#include "engine/app/single_instance.h"
#include "engine/app/terminal.h"
#include "engine/core/command.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/core/process.h"
#include "engine/filesystem/handles.h"

namespace Sys {
namespace {

std::atomic<bool> shuttingDown = false;

void ShutDownSubsystems(bool error, std::string_view message) {
    // The log must be on disk before the application waits for someone to read an error box.
    std::fflush(nullptr);
    ReleaseSingleInstance();
    Application::GetApp().Shutdown(error, message);
    if (PedanticShutdown()) {
        FS_CloseAllForOwner(FS::Owner::ENGINE);
        Cvar::Shutdown();
    }
}

[[noreturn]] void Quit(const Cmd::Args& args) {
    const std::string message = args.ConcatArgs(1);
    if (message.empty())
        Log::Notice("Quitting");
    else
        Log::Notice("Quitting: %s", message);
    Shutdown(false, message);
    OSExit(EXIT_SUCCESS);
}

const Cmd::FunctionCmd quitCmd("quit", Cmd::FLAG_BASE | Cmd::FLAG_GAME, "quits the program", Quit);

} // namespace

void Shutdown(bool error, std::string_view message) {
    if (!error) {
        HaltIfShuttingDown();
        Com_WriteChangedConfigs(true);
    }

    // A quit that fails or hangs is not tried again by the fatal error that follows.
    const bool interrupted = shuttingDown.exchange(true);
    if (!interrupted)
        ShutDownSubsystems(error, message);
    CON_Shutdown_TTY();
    Log::FlushLogFile();
    if (interrupted && OnMainThread())
        std::_Exit(EXIT_ABANDONED);
}

void HaltIfShuttingDown() {
    while (shuttingDown)
        pause();
}

} // namespace Sys

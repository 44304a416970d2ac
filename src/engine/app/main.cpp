/*
 * Starts the engine and then runs frames until the process ends. A drop during a frame is logged
 * and passed to the application, and the loop goes on unless a cvar asks for a shutdown. A drop
 * during start-up, or any other exception that gets this far, becomes a fatal error.
 */
#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <vector>

#include "common/cvar_flags.h"
#include "common/errors.h"
#include "engine/app/application.h"
#include "engine/app/shutdown.h"
#include "engine/app/start_up.h"
#include "engine/core/cvar.h"
#include "engine/core/log.h"
#include "engine/core/process.h"

namespace {

Cvar::Cvar<bool> shutdownOnDrop("common.shutdownOnDrop", "shut down engine on game drop", Cvar::TEMPORARY, false);

/// Makes whatever escapes from `phase` a fatal error.
void RunProtected(std::string_view dropFormat, auto phase) {
    try {
        phase();
    } catch (const Sys::DropErr& drop) {
        Sys::Error(dropFormat, drop.message);
    } catch (const std::exception& exception) {
        Sys::Error("Unhandled exception (%s): %s", typeid(exception).name(), exception.what());
    } catch (...) {
        Sys::Error("Unhandled exception of unknown type");
    }
}

void HandleDrop(const Sys::DropErr& drop) {
    if (drop.error)
        Log::Warn(drop.message);
    else
        Log::Notice(drop.message);
    Application::GetApp().OnDrop(drop.error, drop.message);

    if (shutdownOnDrop.Get()) {
        Sys::Shutdown(false, "Quitting: shut down engine on game drop");
        Sys::OSExit(drop.error ? EXIT_FAILURE : EXIT_SUCCESS);
    }
}

[[noreturn]] void RunFrames() {
    while (true) {
        Sys::HaltIfShuttingDown();
        try {
            Application::GetApp().Frame();
        } catch (const Sys::DropErr& drop) {
            // This is outside the `try`, so a drop raised while handling a drop leaves the loop
            // and becomes fatal in RunProtected.
            HandleDrop(drop);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Comes before start-up, so that a fatal error there already finds the hook set.
    Sys::SetShutdownHook(Sys::Shutdown);
    RunProtected("Error during initialization: %s",
                 [&] { Sys::StartUp(std::vector<std::string_view>(argv, argv + argc)); });
    RunProtected("Error during error handling: %s", RunFrames);
}

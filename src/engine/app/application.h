#pragma once

#include <string>
#include <string_view>

#include "common/command_args.h"

namespace Application {

/// What the process is for. The entry point calls LoadInitialConfig, Initialize, and then Frame until the end.
/// Main thread only, except that a fatal error calls Shutdown on the thread that raised it.
class Application {
public:
    virtual ~Application() = default;

    /// Buffers the configuration files; with `resetConfig`, only the defaults.
    virtual void LoadInitialConfig(bool /*resetConfig*/) {}
    virtual void Initialize() {}
    /// Updates the frame rate.
    virtual void Frame();
    /// Returns to a safe state after a drop.
    virtual void OnDrop(bool /*error*/, std::string_view /*message*/) {}
    virtual void Shutdown(bool /*error*/, std::string_view /*message*/) {}
    /// Gets each command line that names no command.
    virtual void OnUnhandledCommand(const Cmd::Args& args);

    bool isClient = false;
    std::string defaultHomePath;
    /// Keeps the lock, the socket and the history apart from those of another application with the same home path.
    std::string instanceSuffix;
    bool acceptsConnectUri = false;

    /// The millisecond clock at the end of the previous frame.
    int lastFrameMs = 0;
    float smoothedFps = 0;
};

/// The one application, made on first use.
Application& GetApp();

} // namespace Application

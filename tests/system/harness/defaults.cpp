#include "system/harness/defaults.h"

namespace Testing {

std::map<std::string, std::string> DefaultSettings() {
    return {
        // The quick exit would skip the sanitizers' last checks.
        {"common.pedanticShutdown", "1"},
        {"logs.suppression.enabled", "0"},
        // No socket outside this machine.
        {"net_ip", "127.0.0.1"},
        {"net_ip6", "::1"},
    };
}

EnvironmentChanges DefaultEnvironment(const TempDir& home) {
    return {
        // On the developer's desktop an error box would wait for a click.
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"SDL_VIDEODRIVER", "x11"},
        // The socket folder of an engine that was killed goes with its home path.
        {"TMPDIR", home.Path()},
        {"TERM", "xterm"},
        {"LC_ALL", "C.UTF-8"},
    };
}

} // namespace Testing

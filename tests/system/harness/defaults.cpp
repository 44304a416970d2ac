#include "system/harness/defaults.h"

#include "support/virtual_display.h"

namespace Testing {

std::map<std::string, std::string> DefaultSettings() {
    return {
        // The quick exit would skip the sanitizers' last checks.
        {"common.pedanticShutdown", "1"},
        {"logs.suppression.enabled", "0"},
        // No socket outside this machine.
        {"net_ip", "127.0.0.1"},
        {"net_ip6", "::1"},
        // No look-up of the real master servers.
        {"sv_master1", ""},
        {"sv_master2", ""},
        // A small window, and programs built only when they are used.
        {"r_mode", "-1"},
        {"r_customwidth", "320"},
        {"r_customheight", "240"},
        {"r_fullscreen", "0"},
        {"r_lazyShaders", "2"},
        {"r_checkGLErrors", "1"},
    };
}

EnvironmentChanges DefaultEnvironment(const TempDir& home) {
    // The window opens on a display of the test's own, where an error box cannot wait for a click.
    EnvironmentChanges environment = UseVirtualDisplay().Environment();
    environment.merge(EnvironmentChanges{
        {"WAYLAND_DISPLAY", std::nullopt},
        // No sound card is needed.
        {"ALSOFT_DRIVERS", "null"},
        // The socket folder of an engine that was killed goes with its home path.
        {"TMPDIR", home.Path()},
        {"TERM", "xterm"},
        {"LC_ALL", "C.UTF-8"},
    });
    return environment;
}

} // namespace Testing

#include "system/harness/defaults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "common/unique_fd.h"
#include "support/virtual_display.h"

namespace Testing {

namespace {

/// A UDP port of the loopback address that no one uses now. An engine tries ten from its own port on, so engines that
/// run side by side, each starting at the default, would soon find none left.
std::string FreePort() {
    const UniqueFd probe(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    socklen_t length = sizeof address;
    if (bind(probe.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return "0";
    return std::to_string(ntohs(address.sin_port));
}

} // namespace

std::map<std::string, std::string> DefaultSettings() {
    const std::string port = FreePort();
    return {
        // The quick exit would skip the sanitizers' last checks.
        {"common.pedanticShutdown", "1"},
        {"logs.suppression.enabled", "0"},
        // No socket outside this machine.
        {"net_ip", "127.0.0.1"},
        {"net_ip6", "::1"},
        {"net_port", port},
        {"net_port6", port},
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

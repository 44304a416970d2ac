#include "support/virtual_display.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/text.h"

namespace Testing {

namespace {

// Tests run side by side already, so the rasteriser need not take every core. The thread sanitizer cannot see how
// its workers synchronise; having none is better than ignoring every race that passes through the driver.
#ifdef __SANITIZE_THREAD__
constexpr const char* RASTER_THREADS = "0";
#else
constexpr const char* RASTER_THREADS = "2";
#endif

/// Servers tell which numbers are taken by a socket that each network has of its own, so one started in another
/// network than the rest takes a number that is in use, and removes the other's socket file when it ends.
std::string Network() {
    return std::filesystem::read_symlink("/proc/thread-self/ns/net");
}

const std::string PROGRAMS_NETWORK = Network();

// Without -noreset the server is briefly gone whenever its last client leaves, as in a restart of the renderer.
// With no fonts but its own, the box of a fatal error cannot open and wait for a click.
std::vector<std::string> ServerCommand(bool boxes) {
    if (Network() != PROGRAMS_NETWORK)
        throw std::logic_error("A display must start in the network where the test program began");
    const std::string screen = Str::Format("%dx%dx24", VirtualDisplay::WIDTH, VirtualDisplay::HEIGHT);
    std::vector<std::string> command{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    if (!boxes)
        command.insert(command.end(), {"-fp", "built-ins"});
    return command;
}

/// The server prints its number on a line of its own, perhaps after complaints about numbers that were taken.
std::string_view DisplayNumber(std::string_view output) {
    while (output.find('\n') != output.npos) {
        const std::string_view line = Str::TakeUntil(output, '\n');
        if (!line.empty() && line.find_first_not_of("0123456789") == line.npos)
            return line;
    }
    return {};
}

} // namespace

VirtualDisplay::VirtualDisplay(bool boxes) : server_({.command = ServerCommand(boxes)}) {
    if (!server_.WaitForOutput([](std::string_view output) { return !DisplayNumber(output).empty(); }))
        throw std::runtime_error("Xvfb did not start: " + server_.Output());
    name_ = Str::Format(":%s", DisplayNumber(server_.Output()));
}

// Asked politely, it removes its socket.
VirtualDisplay::~VirtualDisplay() {
    server_.Signal(SIGTERM);
    server_.Wait();
}

EnvironmentChanges VirtualDisplay::Environment() const {
    return {{"DISPLAY", name_},
            {"SDL_VIDEODRIVER", "x11"},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"LP_NUM_THREADS", RASTER_THREADS}};
}

const VirtualDisplay& UseVirtualDisplay() {
    static const VirtualDisplay display;
    for (const auto& [name, value] : display.Environment())
        setenv(name.c_str(), value->c_str(), true);
    return display;
}

} // namespace Testing

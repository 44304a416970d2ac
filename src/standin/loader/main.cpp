// Runs a module, which is a static executable, inside the sandbox:
//
//     nacl_loader [-Q] [-g] [-v...] -B <runtime> [-e] -i <module's descriptor>:<ours> -- <module> [argument...]
//
// A module may have come from any server, so nothing of it runs unless the sandbox stands.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/unique_fd.h"
#include "standin/loader/sandbox.h"

namespace {

constexpr std::string_view RUNTIME_SIGNATURE = "Torvex sandbox runtime 1\n";
constexpr size_t COPY_SIZE = 1 << 24;

struct Options {
    bool debug = false;
    bool verbose = false;
    const char* runtime = nullptr;
    int moduleSocket = -1;
    int ourSocket = -1;
    char** command = nullptr; ///< The module's path and its arguments
};

[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    bool valid = true;
    // -Q and -e switch off a check and switch on a facility that this loader does not have.
    for (int option; (option = getopt(argc, argv, "+QgvB:ei:")) != -1;) {
        options.debug |= option == 'g';
        options.verbose |= option == 'v';
        if (option == 'B')
            options.runtime = optarg;
        if (option == 'i')
            valid &= std::sscanf(optarg, "%d:%d", &options.moduleSocket, &options.ourSocket) == 2;
        valid &= option != '?';
    }
    if (!valid || !options.runtime || options.moduleSocket <= STDERR_FILENO || optind == argc)
        throw std::runtime_error("usage: [-Q] [-g] [-v] -B <runtime> [-e] -i <to>:<from> -- <module> [argument...]");
    options.command = argv + optind;
    return options;
}

/// Starts over under the debugger, which then follows the loader into the module.
[[noreturn]] void RestartUnderDebugger(int argc, char** argv) {
    std::vector<const char*> command{"/usr/bin/gdbserver", "localhost:4014"};
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != std::string_view("-g"))
            command.push_back(argv[i]);
    }
    command.push_back(nullptr);
    execv(command[0], const_cast<char**>(command.data()));
    Fail(command[0]);
}

void CheckRuntime(const char* path) {
    const UniqueFd file(open(path, O_RDONLY | O_CLOEXEC));
    std::string signature(RUNTIME_SIGNATURE.size(), '\0');
    if (!file || read(file.Get(), signature.data(), signature.size()) < 0)
        Fail(path);
    if (signature != RUNTIME_SIGNATURE)
        throw std::runtime_error(std::string(path) + " is not this loader's runtime");
}

/// Leaves the module its socket and standard error, and nothing else.
void ArrangeDescriptors(const Options& options) {
    const int socket = options.moduleSocket;
    if (dup2(options.ourSocket, socket) < 0)
        Fail("cannot move the socket");
    for (int fd = 0; fd < socket; ++fd) {
        if (fd != STDERR_FILENO)
            close(fd);
    }
    closefrom(socket + 1);
}

/// A file that was extracted from a pak is not executable, but a copy in memory is.
UniqueFd CopyToMemory(const char* path) {
    const UniqueFd file(open(path, O_RDONLY | O_CLOEXEC));
    if (!file)
        Fail(path);
    UniqueFd copy(memfd_create("module", MFD_CLOEXEC));
    if (!copy)
        Fail("cannot hold the module in memory");
    while (const ssize_t copied = sendfile(copy.Get(), file.Get(), nullptr, COPY_SIZE)) {
        if (copied < 0)
            Fail(path);
    }
    return copy;
}

[[noreturn]] void Load(const Options& options) {
    CheckRuntime(options.runtime);
    ArrangeDescriptors(options);
    const UniqueFd program = CopyToMemory(options.command[0]);
    Loader::EnterSandbox(program.Get());
    if (options.verbose)
        std::fprintf(stderr, "nacl_loader: running %s in the sandbox\n", options.command[0]);

    char* noEnvironment[] = {nullptr};
    execveat(program.Get(), "", options.command, noEnvironment, AT_EMPTY_PATH);
    Fail(std::string("cannot run ") + options.command[0]);
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        if (options.debug)
            RestartUnderDebugger(argc, argv);
        Load(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nacl_loader: %s\n", error.what());
    }
    return EXIT_FAILURE;
}

// Runs a module, which is a static executable, inside the sandbox:
//
//     nacl_loader [-Q] [-g] [-v...] -B <runtime> [-e] -i <module's descriptor>:<ours> [-m <MiB>] -- <module>
//     [argument...]
//
// A module may have come from any server, so nothing of it runs unless the sandbox stands. -m bounds its address
// space. What it writes to standard error passes through a helper that keeps at most LogCap::LIMIT bytes of it.

#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/log_cap.h"
#include "common/unique_fd.h"
#include "standin/loader/sandbox.h"

namespace {

constexpr std::string_view RUNTIME_SIGNATURE = "Torvex sandbox runtime 1\n";
constexpr size_t COPY_SIZE = 1 << 24;

/// Where the loader's own words go: the log itself, which the module does not get.
int loaderLog = STDERR_FILENO;

struct Options {
    bool debug = false;
    bool verbose = false;
    const char* runtime = nullptr;
    int moduleSocket = -1;
    int ourSocket = -1;
    rlim_t addressSpace = RLIM_INFINITY;
    char** command = nullptr; ///< The module's path and its arguments
};

[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    bool valid = true;
    // -Q and -e switch off a check and switch on a facility that this loader does not have.
    for (int option; (option = getopt(argc, argv, "+QgvB:ei:m:")) != -1;) {
        options.debug |= option == 'g';
        options.verbose |= option == 'v';
        if (option == 'B')
            options.runtime = optarg;
        if (option == 'i')
            valid &= std::sscanf(optarg, "%d:%d", &options.moduleSocket, &options.ourSocket) == 2;
        if (unsigned long megabytes; option == 'm') {
            valid &= std::sscanf(optarg, "%lu", &megabytes) == 1 && megabytes > 0 && megabytes < (1ul << 40);
            options.addressSpace = static_cast<rlim_t>(megabytes) << 20;
        }
        valid &= option != '?';
    }
    if (!valid || !options.runtime || options.moduleSocket <= STDERR_FILENO || optind == argc)
        throw std::runtime_error(
            "usage: [-Q] [-g] [-v] -B <runtime> [-e] -i <to>:<from> [-m <MiB>] -- <module> [argument...]");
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

void WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        size -= written;
    }
}

/// Copies what comes from `from` to standard error until the module, its only writer, has ended, and keeps only the
/// first LogCap::LIMIT bytes. It can do nothing else: it holds those two descriptors, and may only read, write and
/// exit.
[[noreturn]] void CopyLog(int from) {
    if (dup2(from, STDIN_FILENO) < 0)
        syscall(SYS_exit, EXIT_FAILURE);
    closefrom(STDERR_FILENO + 1);
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0)
        syscall(SYS_exit, EXIT_FAILURE);
    char buffer[4096];
    LogCap cap;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const auto [taken, filled] = cap.Offer(got);
        WriteAll(STDERR_FILENO, buffer, taken);
        if (filled) {
            constexpr std::string_view FULL =
                "\nnacl_loader: the log is full; what the module writes next is left out\n";
            WriteAll(STDERR_FILENO, FULL.data(), FULL.size());
        }
    }
    // The C library's exit would call exit_group, which strict mode forbids.
    syscall(SYS_exit, EXIT_SUCCESS);
    __builtin_unreachable();
}

/// Makes the module's standard error a pipe to a helper that keeps its size bounded.
void BoundLog() {
    if (const int log = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1); log >= 0)
        loaderLog = log;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        Fail("cannot make the log's pipe");
    // The helper is left to end by itself, and is not waited for.
    std::signal(SIGCHLD, SIG_IGN);
    const pid_t helper = fork();
    if (helper < 0)
        Fail("cannot start the log's helper");
    if (helper == 0) {
        close(ends[1]);
        CopyLog(ends[0]);
    }
    if (dup2(ends[1], STDERR_FILENO) < 0)
        Fail("cannot give the module its log");
    close(ends[0]);
    close(ends[1]);
}

void LimitAddressSpace(rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        Fail("cannot limit the module's address space");
}

[[noreturn]] void Load(const Options& options) {
    CheckRuntime(options.runtime);
    ArrangeDescriptors(options);
    const UniqueFd program = CopyToMemory(options.command[0]);
    BoundLog();
    LimitAddressSpace(options.addressSpace);
    Loader::EnterSandbox(program.Get());
    if (options.verbose)
        dprintf(loaderLog, "nacl_loader: running %s in the sandbox\n", options.command[0]);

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
        dprintf(loaderLog, "nacl_loader: %s\n", error.what());
    }
    return EXIT_FAILURE;
}

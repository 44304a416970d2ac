/*
 * Starts a program as a child process and returns a Runner that owns it. InternalLoadModule
 * prepares the child's descriptors and signals, spawns it and wraps its process id, after which
 * the ProcessRunner alone kills and reaps it. VMBase::Free sends the exit message before it
 * destroys the runner, but a child still running by then gets no further time.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/errors.h"
#include "common/scope_exit.h"
#include "engine/core/log.h"
#include "engine/vm/runner.h"

namespace VM {
namespace {

class ProcessRunner final : public Runner {
public:
    explicit ProcessRunner(pid_t process) : process_(process) {}

    ~ProcessRunner() override {
        int status = 0;
        // With WNOHANG, 0 means that the child still runs. Otherwise this call has reaped it, and
        // the status tells how it ended; exit code 0 is not logged.
        if (waitpid(process_, &status, WNOHANG) == 0) {
            kill(process_, SIGKILL);
            // A signal can interrupt the wait, and stopping there would leave a zombie.
            while (waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
            }
        } else if (WIFSIGNALED(status)) {
            Log::Warn("VM exited with signal %d: %s", WTERMSIG(status), strsignal(WTERMSIG(status)));
        } else if (WEXITSTATUS(status) != 0) {
            Log::Warn("VM exited with non-zero exit code %d", WEXITSTATUS(status));
        }
    }

    // Does not reap, so the process id stays taken until the destructor waits for it.
    void Kill() override { kill(process_, SIGKILL); }

private:
    pid_t process_;
};

// The error log is copied first: if it were descriptor 3 itself, copying the socket there would
// overwrite it.
bool ArrangeDescriptors(posix_spawn_file_actions_t& actions, int socket, int errorLog) {
    // Close-on-exec is not enough: the libraries under the engine open descriptors too.
    return (errorLog < 0 || posix_spawn_file_actions_adddup2(&actions, errorLog, STDERR_FILENO) == 0) &&
           posix_spawn_file_actions_adddup2(&actions, socket, CHILD_SOCKET) == 0 &&
           posix_spawn_file_actions_addclose(&actions, STDIN_FILENO) == 0 &&
           posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions, CHILD_SOCKET + 1) == 0;
}

/// The child blocks and ignores nothing. In a process group of its own it does not hear the terminal's
/// interrupt key, and so is still there when the engine shuts it down.
void ArrangeSignals(posix_spawnattr_t& attributes) {
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // Ignored signals stay ignored across exec, and VMBase::Create ignores SIGPIPE in the engine.
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

} // namespace

std::unique_ptr<Runner> InternalLoadModule(UniqueFd socket, const std::vector<std::string>& command,
                                           UniqueFd errorLog) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0 || posix_spawnattr_init(&attributes) != 0 ||
        !ArrangeDescriptors(actions, socket.Get(), errorLog.Get()))
        Sys::Error("VM: failed to construct posix_spawn_file_actions_t");
    const ScopeExit release([&] {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    });
    ArrangeSignals(attributes);

    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* noEnvironment[] = {nullptr};

    pid_t process;
    // The error is the return value, not errno. No PATH search is made, so argv[0] must be a path.
    if (const int error = posix_spawn(&process, argv[0], &actions, &attributes, argv.data(), noEnvironment))
        Sys::Drop("VM: Failed to spawn process: %s", std::strerror(error));
    return std::make_unique<ProcessRunner>(process);
}

} // namespace VM

/*
 * Runs a program in a session of its own, with its streams on pipes or a pseudo-terminal. A
 * watcher thread is the sole reader of its output: it appends to text_ and, after the end, sets
 * status_, both under mutex_, and wakes the waiting methods through changed_. Those methods look
 * just at this shared state and never at the process itself. The process is reaped in the
 * destructor alone, so pid_ stays valid for signals until then.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <system_error>

namespace Testing {
namespace {

constexpr int CANNOT_RUN_STATUS = 127;
constexpr int EXIT_POLL_MILLISECONDS = 5;

int Checked(int result, const char* call) {
    if (result < 0)
        throw std::system_error(errno, std::generic_category(), call);
    return result;
}

// Both ends close on exec, and the child keeps just its dup2 copies. If it inherited the writing
// end of its own input, CloseInput would never give it an end of file.
void OpenPipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int ends[2];
    Checked(pipe2(ends, O_CLOEXEC), "pipe2");
    readEnd = UniqueFd(ends[0]);
    writeEnd = UniqueFd(ends[1]);
}

UniqueFd Duplicate(const UniqueFd& fd) {
    return UniqueFd(Checked(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0), "fcntl"));
}

// O_NOCTTY keeps the terminal from becoming the test's own controlling one. The terminal must be
// unlocked before it can be opened.
void OpenTerminal(UniqueFd& controller, UniqueFd& terminal) {
    constexpr int FLAGS = O_RDWR | O_NOCTTY | O_CLOEXEC;
    controller = UniqueFd(Checked(posix_openpt(FLAGS), "posix_openpt"));
    Checked(unlockpt(controller.Get()), "unlockpt");
    terminal = UniqueFd(Checked(open(ptsname(controller.Get()), FLAGS), "open"));
}

std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> entries;
    for (char** inherited = environ; *inherited; ++inherited) {
        std::string entry = *inherited;
        // Names that are changed are dropped here and added below, so that none appears twice.
        if (!changes.contains(entry.substr(0, entry.find('='))))
            entries.push_back(std::move(entry));
    }
    for (const auto& [name, value] : changes) {
        if (value)
            entries.push_back(name + "=" + *value);
    }
    return entries;
}

// The pointers lead into `texts`, which must outlive the result and stay unchanged.
std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

/// A test runner may have been started with signals ignored or blocked, and both survive an exec.
void ResetSignals() {
    // SIGKILL and SIGSTOP cannot be set; those calls merely fail.
    for (int signal = 1; signal < SIGRTMIN; ++signal)
        std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

pid_t Spawn(const ChildProcess::Options& options, int input, int output) {
    // Other threads may hold the allocator's lock at the fork, so everything is built before it.
    const std::vector<std::string> environment = ChangedEnvironment(options.environment);
    const std::vector<char*> argv = NullTerminated(options.command), envp = NullTerminated(environment);
    const std::string failure = "Cannot run " + options.command.at(0) + "\n";

    if (const pid_t pid = Checked(fork(), "fork"))
        return pid;

    // Linux sends this when the thread that forked ends, not just the whole process, so that
    // thread has to outlast the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Makes the child the leader of a new process group whose id is its pid, which the destructor
    // needs for kill(-pid_).
    setsid();
    ResetSignals();
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (options.workingDirectory.empty() || chdir(options.workingDirectory.c_str()) == 0)
        execvpe(argv[0], argv.data(), envp.data());
    // Reached only when chdir or exec failed; the message goes down the output like any other
    // text.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, failure.data(), failure.size());
    _exit(CANNOT_RUN_STATUS);
}

/// Leaves the process a zombie, so that its id cannot be reused while we may still signal it.
std::optional<int> PeekStatus(pid_t pid) {
    siginfo_t info{};
    // With WNOHANG a process that still runs gives success and an si_pid of 0.
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return std::nullopt;
    // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives -9.
    return info.si_code == CLD_EXITED ? info.si_status : -info.si_status;
}

} // namespace

ChildProcess::ChildProcess(const Options& options) {
    // For the whole test process: writing to a program that has gone then fails with EPIPE, and
    // Write returns false, instead of a signal killing the test.
    std::signal(SIGPIPE, SIG_IGN);
    if (options.terminal) {
        OpenTerminal(output_, terminal_);
        // A descriptor of its own, so that CloseInput leaves the watcher's one open.
        input_ = Duplicate(output_);
        pid_ = Spawn(options, terminal_.Get(), terminal_.Get());
    } else {
        // The child's ends close here in the parent when the block ends; while they were open, a
        // write after the child's death would not fail.
        UniqueFd childInput, childOutput;
        OpenPipe(childInput, input_);
        OpenPipe(output_, childOutput);
        pid_ = Spawn(options, childInput.Get(), childOutput.Get());
    }
    watcher_ = std::thread(&ChildProcess::Watch, this);
}

ChildProcess::~ChildProcess() {
    // The group may not exist yet if the child has not reached setsid, so the process is killed by
    // its own id as well. The watcher then sees the end and can be joined, and only after that is
    // the zombie reaped.
    kill(pid_, SIGKILL);
    kill(-pid_, SIGKILL);
    watcher_.join();
    waitpid(pid_, nullptr, 0);
}

bool ChildProcess::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(input_.Get(), bytes.data(), bytes.size());
        if (written >= 0)
            bytes.remove_prefix(written);
        else if (errno != EINTR)
            return false;
    }
    return true;
}

void ChildProcess::CloseInput() {
    input_ = UniqueFd();
}

void ChildProcess::Signal(int signal) {
    kill(pid_, signal);
}

std::string ChildProcess::Output() const {
    std::lock_guard lock(mutex_);
    return text_;
}

bool ChildProcess::WaitForOutput(const std::function<bool(std::string_view)>& satisfied, int timeoutSeconds) const {
    std::unique_lock lock(mutex_);
    bool found = false;
    // `satisfied` runs with mutex_ held, so it must not call Output or Wait on this object. It is
    // tried at once, and a last time when the status arrives.
    changed_.wait_for(lock, std::chrono::seconds(timeoutSeconds), [&] {
        found = satisfied(text_);
        return found || status_;
    });
    return found;
}

bool ChildProcess::Running() const {
    return !Wait(0);
}

std::optional<int> ChildProcess::Wait(int timeoutSeconds) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(timeoutSeconds), [&] { return status_.has_value(); });
    return status_;
}

/// The end of the output says nothing: a terminal has none, and a grandchild may hold a pipe open.
void ChildProcess::Watch() {
    pollfd output{output_.Get(), POLLIN, 0};
    std::optional<int> status;
    for (bool drained = false; !drained;) {
        // Asked before the poll: once the program has ended, all that it wrote is already waiting,
        // so a poll that then finds nothing proves the output drained.
        if (!status)
            status = PeekStatus(pid_);
        const int ready = poll(&output, 1, status ? 0 : EXIT_POLL_MILLISECONDS);
        // poll skips a negative descriptor, so after the end of the output it serves as a 5
        // millisecond sleep between looks at the status.
        if (ready > 0 && !ReadOutput())
            output.fd = -1;
        drained = status && ready == 0;
    }
    // Published only after the drain, so that when Wait gives a status, Output is complete.
    std::lock_guard lock(mutex_);
    status_ = status;
    changed_.notify_all();
}

bool ChildProcess::ReadOutput() {
    char buffer[65536];
    const ssize_t size = read(output_.Get(), buffer, sizeof buffer);
    // An interrupted read counts as success and is tried again by the loop; an end of file or
    // another error stops the reading.
    if (size <= 0)
        return size < 0 && errno == EINTR;
    std::lock_guard lock(mutex_);
    text_.append(buffer, size);
    changed_.notify_all();
    return true;
}

} // namespace Testing

#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/unique_fd.h"

namespace Testing {

/// Changes to the inherited environment; a name without a value is removed.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

/// A program that a test runs. Its standard output and standard error are gathered into one text as
/// they come, so it never blocks on them. It does not outlive this object, nor the test's process.
class ChildProcess {
public:
    /// Long enough for a heavily loaded machine. Only a failing test ever waits this long.
    static constexpr int TIMEOUT_SECONDS = 60;

    struct Options {
        /// The program (looked up in PATH unless it holds a slash) and its arguments.
        std::vector<std::string> command;
        EnvironmentChanges environment = {};
        /// Empty for the test's own.
        std::string workingDirectory = {};
        /// Whether the standard streams are a pseudo-terminal instead of pipes.
        bool terminal = false;
    };

    /// Starts the program; one that cannot be run says why and ends with status 127.
    /// Descriptors without close-on-exec are inherited. Throws std::system_error.
    explicit ChildProcess(const Options& options);
    /// Kills the program and whatever it started.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    /// The program's end of the pseudo-terminal, whose attributes can be read even after its end.
    int Terminal() const { return terminal_.Get(); }

    /// Writes to its standard input; false when it no longer reads.
    bool Write(std::string_view bytes);
    void CloseInput();
    void Signal(int signal);

    /// Everything it has written so far.
    std::string Output() const;
    /// Waits until `satisfied` accepts the output; false when the program ends or time runs out first.
    bool WaitForOutput(const std::function<bool(std::string_view output)>& satisfied,
                       int timeoutSeconds = TIMEOUT_SECONDS) const;

    bool Running() const;
    /// Waits for its end and the last of its output. Gives the exit status, or minus the number of the
    /// signal that killed it, or nothing when time runs out.
    std::optional<int> Wait(int timeoutSeconds = TIMEOUT_SECONDS) const;

private:
    void Watch();
    bool ReadOutput();

    pid_t pid_ = -1;
    UniqueFd input_, output_, terminal_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string text_;
    std::optional<int> status_;
    std::thread watcher_;
};

} // namespace Testing

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/unique_fd.h"

namespace VM {

/// The process or thread that runs a module. Destroying it stops the module.
class Runner {
public:
    virtual ~Runner() = default;

    /// Ends a module in a process of its own at once. A module on a thread cannot be ended so.
    virtual void Kill() {}
};

/// The number under which a child process finds its socket.
inline constexpr int CHILD_SOCKET = 3;

/// Runs a program with an empty environment, default signals, and no descriptor but `socket` and standard
/// error, which is `errorLog` if there is one. Stopping kills it at once.
std::unique_ptr<Runner> InternalLoadModule(UniqueFd socket, const std::vector<std::string>& command,
                                           UniqueFd errorLog = {});

/// Runs a library's vmMain on a thread. Stopping waits briefly for it to return, and otherwise abandons it.
std::unique_ptr<Runner> LoadModuleLibrary(UniqueFd socket, std::string path);

} // namespace VM

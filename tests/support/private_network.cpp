#include "support/private_network.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "support/temp_dir.h"

namespace Testing {

void EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        // An ordinary user has to become the root of a user namespace first.
        uid_t user = getuid();
        gid_t group = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot make a network namespace");
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " + std::to_string(user) + " 1";
        std::ofstream("/proc/self/gid_map") << "0 " + std::to_string(group) + " 1";
    }
    Shell("ip link set lo up");
}

} // namespace Testing

#include "support/private_network.h"

#include <fcntl.h>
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

PrivateNetwork::PrivateNetwork() : outside_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    if (!outside_)
        throw std::system_error(errno, std::generic_category(), "cannot hold on to this network");
    EnterPrivateNetwork();
}

// Left in another network, the rest of the tests would start their programs there: a display server, for one, takes
// the number of one that it cannot see from there, and removes the other's socket file when it ends.
PrivateNetwork::~PrivateNetwork() {
    setns(outside_.Get(), CLONE_NEWNET);
}

} // namespace Testing

#pragma once

#include "common/unique_fd.h"

namespace Testing {

/// Moves this process, and whatever it starts from now on, into a network of its own that has only a loopback
/// interface. There a test may use any port, add interfaces with `ip`, and broadcast. Call it before starting a
/// thread. Throws where the system allows no such thing. For a program that runs in no other network, such as a fuzz
/// target; a test uses PrivateNetwork, which goes back.
void EnterPrivateNetwork();

/// A network of the test's own, as EnterPrivateNetwork makes it, for as long as this object lives; then the calling
/// thread, and whatever it starts from then on, is back in the network that it was in. Whatever the test starts in it
/// has to end first. An ordinary user's process has to become the root of a user namespace to make one, and cannot
/// come back from there: it stays in the network.
class PrivateNetwork {
public:
    PrivateNetwork();
    ~PrivateNetwork();

    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

private:
    UniqueFd outside_;
};

} // namespace Testing

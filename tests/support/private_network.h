#pragma once

namespace Testing {

/// Moves this process, and whatever it starts from now on, into a network of its own that has only a loopback
/// interface. There a test may use any port, add interfaces with `ip`, and broadcast. Call it before starting a
/// thread. Throws where the system allows no such thing.
void EnterPrivateNetwork();

} // namespace Testing

#pragma once

namespace Loader {

/// Confines this process, and whatever it executes, for good: it can compute, and use the descriptors
/// that it holds or is sent. Every other system call fails with EPERM. `program` is the descriptor that
/// it may still execute. Throws std::system_error if any of that cannot be enforced.
void EnterSandbox(int program);

} // namespace Loader

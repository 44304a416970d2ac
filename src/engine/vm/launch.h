#pragma once

#include "engine/vm/runner.h"
#include "engine/vm/settings.h"

namespace VM {

/// Finds the module of that kind and starts it on `socket`. A missing sandboxed module, loader or runtime
/// is a fatal error; any other failure drops.
std::unique_ptr<Runner> LaunchModule(const std::string& name, int type, const VMParams& params, UniqueFd socket);

} // namespace VM

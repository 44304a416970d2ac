#pragma once

#include "engine/core/log.h"

namespace Cmd {

/// The logger "common.commands". Usable during static initialisation, when commands register.
const Log::Logger& CommandLog();

} // namespace Cmd

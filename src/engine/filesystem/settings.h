#pragma once

#include "engine/core/cvar.h"
#include "engine/core/log.h"

namespace FS {

/// The logger "fs".
extern const Log::Logger fsLogs;

/// Takes effect at the next RefreshPaks.
extern Cvar::Cvar<bool> fs_legacypaks;
extern Cvar::Cvar<int> fs_maxSymlinkDepth;
extern Cvar::Cvar<std::string> fs_pakprefixes;

} // namespace FS

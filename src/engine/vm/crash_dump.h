#pragma once

#include "common/bytes.h"

namespace VM {

/// Stores the dump of a sandboxed module, which cannot write files, in the home path. Failures are only logged.
void WriteCrashDump(ByteSpan dump, std::string_view vmName);

} // namespace VM

#pragma once

#include "common/bytes.h"
#include "engine/filesystem/write_budget.h"

namespace VM {

/// Stores the dump of a sandboxed module, which cannot write files, in the home path, within what the module's start
/// may write there. Failures are only logged.
void WriteCrashDump(ByteSpan dump, std::string_view vmName, FS::WriteBudget& writes);

} // namespace VM

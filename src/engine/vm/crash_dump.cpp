/*
 * Gives a dump a file of its own in the home path once it has passed the fixed size limit and then
 * the start's budget for files and for bytes; a dump stopped by one of these is given up before a
 * file is opened.
 */
#include "engine/vm/crash_dump.h"

#include <chrono>

#include "engine/core/log.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"

namespace VM {
namespace {

// 589,824 bytes; a dump of exactly this size still passes.
constexpr size_t MAX_DUMP_SIZE = 0x90000;

const Log::Logger crashLog("common.breakpad", "", Log::Level::NOTICE);

} // namespace

void WriteCrashDump(ByteSpan dump, std::string_view vmName, FS::WriteBudget& writes) {
    if (dump.size() > MAX_DUMP_SIZE) {
        crashLog.Warn("Ignoring NaCl crash dump request: size too large");
        return;
    }

    // Not the engine's own clock, which starts at zero in every run.
    const auto time = std::chrono::steady_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
    const std::string file = Str::Format("crashdump/crash-nacl-%s-%s.dmp", vmName, time);
    // The budget for bytes is asked only once the file itself is admitted.
    if (!writes.AdmitsFile(file) || !writes.AdmitsBytes(dump.size()))
        return;
    const std::string path = FS::Path::Build(FS::homePath, file);
    try {
        FS::File file = FS::RawPath::OpenMode(path, FS::MODE_WRITE);
        file.Write(AsText(dump));
        file.Close();
        crashLog.Notice("Wrote crash dump to %s", path);
    } catch (const std::system_error& error) {
        crashLog.Warn("Error while writing crash dump: %s", error.what());
    }
}

} // namespace VM

/*
 * Sends the log to a file under the home path. The target is registered during static
 * initialisation, before there is a file; OpenLogFile attaches one later, and from then on Process
 * writes the lines to it. State that several threads may read, such as whether a file is attached,
 * is atomic.
 */
#include "engine/app/log_file.h"

#include <atomic>

#include "common/cvar_flags.h"
#include "common/errors.h"
#include "common/utf8.h"
#include "engine/core/cvar.h"
#include "engine/core/immortal.h"
#include "engine/core/log.h"
#include "engine/core/log_target.h"
#include "engine/filesystem/home_path.h"

namespace Log {
namespace {

constexpr int FIXED_AT_START = Cvar::SET_AT_START | Cvar::TEMPORARY;

// A copy of the cvar's value, which Process can read on any thread without going through the cvar.
std::atomic<bool> active = true;
Cvar::Callback<Cvar::Cvar<bool>> activeCvar("logs.logFile.active", "are the logs sent in the logfile", Cvar::NONE, true,
                                            [](bool value) { active = value; });
Cvar::Cvar<std::string> filename("logs.logFile.filename", "the name of the logfile", FIXED_AT_START, "torvex.log");
Cvar::Cvar<bool> overwrite("logs.logFile.overwrite",
                           "if true the logfile is deleted at each run else the logs are just appended", FIXED_AT_START,
                           true);
Cvar::Cvar<bool> forceFlush("logs.logFile.forceFlush",
                            "are all the logs flushed immediately (more accurate but slower)", FIXED_AT_START, false);

/// A failed write only loses its line: logging must not throw, and a full disk need not end the game.
class LogFileTarget final : public Target {
public:
    void Attach(FS::File file) {
        file_ = std::move(file);
        // Set last, so that a thread that sees it true finds the file in place.
        attached_ = true;
    }

    // True means that the lines are dealt with, if only by dropping them while the log is switched
    // off. False means that there is no file yet and they have to wait.
    bool Process(const std::vector<Event>& lines) override {
        if (!active)
            return true;
        if (!attached_)
            return false;
        for (const Event& line : lines) {
            std::error_code err;
            // What others wrote, such as a player's name, must not drive the terminal of whoever reads the file.
            file_.Write(Str::EscapeControlCharacters(line.text) + '\n', err);
            if (err)
                failed_ = true;
        }
        return true;
    }

    bool Flush() {
        std::error_code err;
        if (attached_)
            file_.Flush(err);
        // `failed_` is never cleared, so one lost line makes every later flush report failure.
        // Without a file there is nothing to flush, which counts as success unless a write has
        // failed.
        return !err && !failed_;
    }

private:
    FS::File file_;
    std::atomic<bool> attached_ = false;
    std::atomic<bool> failed_ = false;
};

[[maybe_unused]] const Target* const replacedTarget = SetTarget(Slot::FILE, &Immortal<LogFileTarget>());

} // namespace

void OpenLogFile() {
    if (!active)
        return;
    try {
        FS::File file = FS::HomePath::OpenMode(filename.Get(), overwrite.Get() ? FS::MODE_WRITE : FS::MODE_APPEND);
        if (forceFlush.Get())
            file.SetLineBuffered();
        Immortal<LogFileTarget>().Attach(std::move(file));
    } catch (const std::system_error& error) {
        Sys::Error("Could not open log file %s: %s", filename.Get(), error.what());
    }
}

void FlushLogFile() {
    if (!Immortal<LogFileTarget>().Flush())
        Warn("Error flushing log file");
}

} // namespace Log

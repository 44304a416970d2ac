/*
 * Carries log lines from whichever thread logs them to the main thread, through a vector guarded
 * by a mutex. Process drops, refuses or queues lines according to two atomic flags, and
 * Con_TakeBufferedLines refreshes those flags from the main thread's state before it takes the
 * queue. The flags are thus only as fresh as the last take.
 */
#include "engine/client/console/log_target.h"

#include <atomic>
#include <mutex>

#include "engine/client/cls.h"
#include "engine/client/console/cvars.h"
#include "engine/core/log_target.h"

namespace {

std::mutex cl_bufferedLinesLock;
std::vector<std::string> cl_consoleBufferedLines;

/// What the target may know of the main thread's state, which it reads from any thread.
std::atomic<bool> discardLines{false};
// False until the first Con_TakeBufferedLines, so lines logged before that are refused.
std::atomic<bool> windowExists{false};

/// The in-game console's slot of the log.
class GraphicalTarget final : public Log::Target {
public:
    GraphicalTarget() { Log::SetTarget(Log::Slot::CONSOLE, this); }

    bool Process(const std::vector<Log::Event>& lines) override {
        if (discardLines.load(std::memory_order_relaxed))
            return true;
        if (!windowExists.load(std::memory_order_relaxed))
            return false;
        for (const Log::Event& line : lines) {
            // Copied before the lock is taken, so that other threads do not wait for the
            // allocation.
            std::string copy = line.text;
            std::lock_guard lock(cl_bufferedLinesLock);
            cl_consoleBufferedLines.push_back(std::move(copy));
        }
        return true;
    }
};

GraphicalTarget gui;

} // namespace

std::vector<std::string> Con_TakeBufferedLines() {
    discardLines.store(cl_noprint->intValue != 0, std::memory_order_relaxed);
    windowExists.store(cls.glconfig.windowWidth != 0, std::memory_order_relaxed);
    std::vector<std::string> lines;
    std::lock_guard lock(cl_bufferedLinesLock);
    lines.swap(cl_consoleBufferedLines);
    return lines;
}

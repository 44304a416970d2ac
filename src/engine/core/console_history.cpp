/*
 * Keeps the lines in one list under a mutex and hands the newest of them, joined as text, to the
 * hook on each Add; Load reads such a text back.
 */
#include "engine/core/console_history.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/text.h"

namespace Console::History {
namespace {

constexpr size_t MAX_SAVED_LINES = 512;

std::mutex lines_mutex;
std::vector<std::string> lines;
void (*saveHook)(std::string_view saved);

} // namespace

size_t Size() {
    const std::lock_guard lock(lines_mutex);
    return lines.size();
}

std::optional<std::string> Line(size_t index) {
    const std::lock_guard lock(lines_mutex);
    return index < lines.size() ? std::optional(lines[index]) : std::nullopt;
}

void Add(std::string_view line) {
    const std::lock_guard lock(lines_mutex);
    if (lines.empty() || lines.back() != line)
        lines.emplace_back(line);
    if (!saveHook)
        return;

    std::string saved;
    // With 600 lines this starts at 88; min keeps the subtraction from wrapping when there are
    // fewer than 512.
    for (size_t i = lines.size() - std::min(lines.size(), MAX_SAVED_LINES); i < lines.size(); i++)
        saved += lines[i] + '\n';
    // The lock is still held and is not recursive, so a hook that called back into the history
    // would deadlock.
    saveHook(saved);
}

void Load(std::string_view saved) {
    const std::lock_guard lock(lines_mutex);
    lines.clear();
    while (saved.find('\n') != saved.npos)
        lines.emplace_back(Str::TakeUntil(saved, '\n'));
}

void SetSaveHook(void (*hook)(std::string_view)) {
    const std::lock_guard lock(lines_mutex);
    saveHook = hook;
}

} // namespace Console::History

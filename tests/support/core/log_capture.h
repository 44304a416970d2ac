#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log_target.h"

namespace Testing {

/// Collects every line logged or printed while it lives, from any thread, with suppression off.
/// Warnings begin with "^3Warn: ". Captures may nest.
class LogCapture : public Log::Target {
public:
    LogCapture();
    ~LogCapture() override;

    std::vector<std::string> Lines() const;
    /// The lines joined by newlines, with none at the end.
    std::string Text() const;
    /// Text, then Clear.
    std::string Take();
    void Clear();

    /// The number of lines that hold `part`.
    int Count(std::string_view part) const;
    bool Contains(std::string_view part) const { return Count(part) > 0; }

private:
    bool Process(const std::vector<Log::Event>& events) override;

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    Log::Target* previous_ = nullptr;
    LogCapture* outer_ = nullptr;
    std::string previousSuppression_;
};

/// Throws away whatever is logged from now on. For fuzz targets: lines that wait for a target look like
/// a leak to libFuzzer, which then spends its time searching for one.
void DiscardLog();

/// Runs command text as if it were typed at the console, and returns what was printed and logged, as
/// LogCapture::Text does.
std::string RunCommands(std::string_view text);

/// The candidates for the last argument of `line`, or for a new one if it ends in a blank.
std::vector<std::string> CompleteLine(std::string_view line);

} // namespace Testing

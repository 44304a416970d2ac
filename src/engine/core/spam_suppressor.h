#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Log {

/// Decides which messages are spam, telling them apart by their format. Any thread.
///
/// A format that comes `count` times within `interval` is silenced for as long as it keeps its record,
/// and records go to new formats in the order in which they fell quiet.
class LogSpamSuppressor {
public:
    struct Limits {
        int interval; ///< Milliseconds
        int count;
        int bufferSize; ///< At least 1
    };

    enum class Verdict { SHOW, SHOW_LAST, HIDE };

    Verdict Judge(std::string_view format, int nowMilliseconds, const Limits& limits);

private:
    struct Record {
        std::string format;
        int64_t count = 0;
        int time = -2'000'000; ///< Further back than the longest interval
    };

    std::mutex mutex_;
    std::vector<Record> records_;
};

} // namespace Log

/*
 * Judges messages by format against a bounded table of records, holding one mutex for the whole
 * decision.
 */
#include "engine/core/spam_suppressor.h"

namespace Log {

LogSpamSuppressor::Verdict LogSpamSuppressor::Judge(std::string_view format, int nowMilliseconds,
                                                    const Limits& limits) {
    const std::lock_guard lock(mutex_);
    records_.resize(static_cast<size_t>(limits.bufferSize));

    Record* oldest = &records_.front();
    for (Record& record : records_) {
        const bool live = record.count >= limits.count || record.time > nowMilliseconds - limits.interval;
        if (live && record.format == format) {
            // Below the limit the time stays that of the first message, so the window does not
            // slide. With a count of 3, the second message in it gets SHOW, the third SHOW_LAST
            // and the fourth HIDE.
            if (++record.count < limits.count)
                return Verdict::SHOW;
            record.time = nowMilliseconds;
            return record.count == limits.count ? Verdict::SHOW_LAST : Verdict::HIDE;
        }
        if (record.time < oldest->time)
            oldest = &record;
    }

    oldest->format = format;
    oldest->count = 1;
    oldest->time = nowMilliseconds;
    return Verdict::SHOW;
}

} // namespace Log

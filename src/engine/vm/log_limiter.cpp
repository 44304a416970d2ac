/*
 * Holds a module's log lines to a number and a byte total for each window of a second. Admit cuts
 * and counts lines, and Report tells what was left out once a second has passed with nothing held
 * back, or at destruction.
 */
#include "engine/vm/log_limiter.h"

#include "engine/core/log.h"

namespace VM {
namespace {

/// Where a cut may fall in UTF-8: not inside a character.
size_t CharacterStart(const std::string& text, size_t at) {
    // Bytes of the form 10xxxxxx continue a character, so the cut steps back to its first byte.
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

} // namespace

LogLimiter::~LogLimiter() {
    Report();
}

bool LogLimiter::Admit(std::string& text, Clock::time_point now) {
    Flush(now);
    if (!windowStart_ || now - *windowStart_ >= std::chrono::seconds(1)) {
        windowStart_ = now;
        lines_ = 0;
        bytes_ = 0;
    }
    if (text.size() > MAX_LINE_BYTES) {
        const size_t cut = CharacterStart(text, MAX_LINE_BYTES);
        droppedBytes_ += text.size() - cut;
        lastHeldBack_ = now;
        text.resize(cut);
    }
    // A refused line uses up none of the window, so a shorter one may still pass.
    if (lines_ == LINES_PER_SECOND || bytes_ + text.size() > BYTES_PER_SECOND) {
        droppedLines_++;
        droppedBytes_ += text.size();
        lastHeldBack_ = now;
        return false;
    }
    lines_++;
    bytes_ += text.size();
    return true;
}

void LogLimiter::Flush(Clock::time_point now) {
    if (now - lastHeldBack_ >= std::chrono::seconds(1))
        Report();
}

void LogLimiter::Report() {
    // Both are asked: a cut adds only bytes, a refused empty line only a line.
    if (droppedBytes_ == 0 && droppedLines_ == 0)
        return;
    Log::Warn(
        "%s logged too much: %d lines and %d bytes were left out, over the limit of %d lines and %d bytes a "
        "second, each line at most %d bytes",
        vmName_, droppedLines_, droppedBytes_, LINES_PER_SECOND, BYTES_PER_SECOND, MAX_LINE_BYTES);
    droppedLines_ = 0;
    droppedBytes_ = 0;
}

} // namespace VM

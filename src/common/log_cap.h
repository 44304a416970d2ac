#pragma once

#include <algorithm>
#include <cstddef>

/// Keeps a log that a module fills within LIMIT bytes. Allocates nothing and makes no system call, so that a
/// process with no right but to read and write may use it.
class LogCap {
public:
    static constexpr size_t LIMIT = 1 << 20;

    struct Portion {
        size_t taken; ///< The bytes of the offer that may still be written
        bool filled;  ///< This offer is the first that does not fit: the writer says once that the rest is left out
    };

    constexpr Portion Offer(size_t size) {
        const Portion portion{std::min(size, LIMIT - std::min(offered_, LIMIT)),
                              offered_ <= LIMIT && offered_ + size > LIMIT};
        offered_ += size;
        return portion;
    }

private:
    size_t offered_ = 0;
};

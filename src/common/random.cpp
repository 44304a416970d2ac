/*
 * Fills a span from getrandom, looping because a call may deliver fewer bytes than asked or be
 * interrupted by a signal.
 */
#include "common/random.h"

#include <sys/random.h>

#include <cerrno>

#include "common/errors.h"

void RandomBytes(std::span<std::byte> bytes) {
    while (!bytes.empty()) {
        ssize_t count = getrandom(bytes.data(), bytes.size(), 0);
        if (count >= 0)
            bytes = bytes.subspan(count);
        else if (errno != EINTR)
            Sys::Error("Failed to generate random bytes: %s", std::strerror(errno));
    }
}

/*
 * Fills a buffer with getrandom, going on after a short read or an interrupting signal; any other
 * failure is fatal, so no caller sees a partly filled buffer.
 */
#include "engine/core/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "common/errors.h"

void gnettle_random(void*, size_t length, uint8_t* destination) {
    for (size_t filled = 0; filled < length;) {
        const ssize_t count = getrandom(destination + filled, length - filled, 0);
        if (count >= 0)
            filled += count;
        else if (errno != EINTR)
            Sys::Error("Could not get random bytes: %s", std::strerror(errno));
    }
}

/*
 * Lowers a swap interval step by step until the caller's function accepts it.
 */
#include "engine/sys/window/swap_interval.h"

#include <SDL_error.h>

#include "engine/sys/window/log.h"

void GLimp_NegotiateSwapInterval(int interval, int (*request)(int interval)) {
    // If everything is refused, -2 leads to 2, 1 and then 0, where the function gives up. Each
    // step moves towards 0, so the loop ends.
    while (request(interval) != 0) {
        if (interval < 0) {
            glconfigLog.Warn("Adaptive sync is unsupported, fallback to generic sync: %s", SDL_GetError());
            interval = -interval;
        } else if (interval > 1) {
            glconfigLog.Warn("Sync interval %d is unsupported, fallback to 1: %s", interval, SDL_GetError());
            interval = 1;
        } else if (interval == 1) {
            glconfigLog.Warn("Sync is unsupported, disabling sync: %s", SDL_GetError());
            interval = 0;
        } else {
            glconfigLog.Warn("Can't disable sync, something is wrong: %s", SDL_GetError());
            return;
        }
    }
}

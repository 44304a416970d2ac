#pragma once

#include "common/errors.h"

namespace VM {

/// How many bytes of text fit in a module's buffer of this size. Drops if not even the closing zero does.
inline size_t RoomInBuffer(int size) {
    if (size < 1)
        Sys::Drop("G_strncpyz: destsize < 1");
    return static_cast<size_t>(size) - 1;
}

} // namespace VM

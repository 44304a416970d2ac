#pragma once

#include "engine/network/message.h"

// The adaptive code, in which the text of a "connect" packet travels. Both work in place on the bytes from `offset`.

/// Sets `overflowed`, and changes nothing else, when the result does not fit the buffer.
void Huff_Compress(msg_t& msg, int offset);

/// The result is cut to the buffer. If the input runs out early, the rest is zeros.
void Huff_Decompress(msg_t& msg, int offset);

#pragma once

#include "common/bytes.h"

// For drivers without RGTC. Each block becomes one of the same size.

/// BC4 to DXT1, with the value in red.
Bytes ConvertRgtc1ToDxt1(ByteSpan blocks);

/// BC5 to DXT5: the first channel becomes alpha, the second stays green, and red is 1.
Bytes ConvertRgtc2ToDxt5(ByteSpan blocks);

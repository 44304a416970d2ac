#pragma once

#include <string>

#include "common/bytes.h"

/// The MD5 digest as 32 upper-case hexadecimal digits.
std::string Com_MD5Buffer(ByteSpan data);

/// The exclusive or of the MD5 digest's four words.
uint32_t Com_BlockChecksum(ByteSpan data);

#pragma once

#include <cstddef>
#include <cstdint>

/// Fills `destination` with random bytes from the operating system, fit for keys. It has the shape that the crypto
/// library asks of a random function; `context` is ignored. Any thread.
void gnettle_random(void* context, size_t length, uint8_t* destination);

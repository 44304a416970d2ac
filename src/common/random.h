#pragma once

#include "common/bytes.h"

/// Fills the bytes from the operating system's source of randomness, which is fit for keys.
void RandomBytes(std::span<std::byte> bytes);

template <PlainData T>
T RandomValue() {
    T value;
    RandomBytes(std::as_writable_bytes(std::span(&value, 1)));
    return value;
}

/// RandomBytes in the shape that the crypto library asks of a random function. `context` is ignored.
inline void gnettle_random(void* /*context*/, size_t length, uint8_t* destination) {
    RandomBytes(std::as_writable_bytes(std::span(destination, length)));
}

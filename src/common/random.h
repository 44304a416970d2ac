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

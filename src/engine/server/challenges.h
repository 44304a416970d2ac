#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/network/address.h"

/// A random text, bound to the address without its port, that a client must give back to show that it receives what
/// is sent there. Main thread only.
struct Challenge {
    Challenge(const netadr_t& source, std::vector<uint8_t> bytes);

    std::chrono::steady_clock::time_point created;
    std::chrono::nanoseconds timeout;
    std::vector<uint8_t> bytes;
    netadr_t source;
};

namespace ChallengeManager {

/// Stores a challenge, pushing out the oldest when the store is full.
void Add(Challenge challenge);

/// Whether `text` is the hexadecimal form, in either case, of an unexpired challenge issued to `source`. A match is
/// consumed.
bool MatchString(const netadr_t& source, std::string_view text, std::chrono::nanoseconds* age = nullptr);

/// Forgets every challenge.
void Clear();

/// `server.challenge.length` random bytes.
std::vector<uint8_t> NewBytes();

} // namespace ChallengeManager

#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/network/address.h"
#include "engine/network/protocol.h"

/// What a challenge's answer starts with; its bytes follow, two lower-case hexadecimal digits each.
inline constexpr std::string_view CHALLENGE_ANSWER = "challengeResponse ";

/// The most bytes that a challenge carries: a client reads only the first line of an out-of-band packet, up to
/// MAX_STRING_CHARS - 1 characters, and a longer answer would reach it cut.
inline constexpr uint64_t MAX_CHALLENGE_BYTES = (MAX_STRING_CHARS - 1 - CHALLENGE_ANSWER.size()) / 2;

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

/// `server.challenge.length` random bytes, but no more than MAX_CHALLENGE_BYTES.
std::vector<uint8_t> NewBytes();

} // namespace ChallengeManager

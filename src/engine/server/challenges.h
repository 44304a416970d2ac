#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/network/address.h"
#include "engine/network/protocol.h"

/// What a challenge's answer starts with; its bytes follow, two lower-case hexadecimal digits each.
inline constexpr std::string_view CHALLENGE_ANSWER = "challengeResponse ";

/// The widest connect request less its challenge's digits, its key's digits and the player's user info. The client
/// quotes its info string and doubles each backslash.
inline constexpr std::string_view CONNECT_FRAME = R"(connect "\\protocol\\86\\qport\\65535\\challenge\\\\pubkey\\")";

/// The room that a connect request keeps for the player's user info as sent: the engine's own keys with a name of
/// the 127 characters that a server keeps, and a password or what a game adds.
inline constexpr size_t CONNECT_USER_INFO_ROOM = 192;

/// The most bytes that a challenge carries: a client gives it back in its connect request, a line that both ends read
/// up to MAX_STRING_CHARS - 1 characters, and a longer one would leave the request cut.
inline constexpr uint64_t MAX_CHALLENGE_BYTES =
    (MAX_STRING_CHARS - 1 - CONNECT_FRAME.size() - PUBLIC_KEY_DIGITS - CONNECT_USER_INFO_ROOM) / 2;
static_assert(CHALLENGE_ANSWER.size() + 2 * MAX_CHALLENGE_BYTES < MAX_STRING_CHARS, "the answer carries it whole");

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

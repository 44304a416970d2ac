/*
 * Keeps unanswered challenges in one file-wide deque, oldest first. NewBytes supplies random data
 * for a Challenge, Add stores it, and MatchString finds the one that a client's text and address
 * answer and takes it out. No timer runs: Add and MatchString throw out what has expired before
 * doing their own work.
 */
#include "engine/server/challenges.h"

#include <sys/random.h>
#include <deque>
#include <optional>

#include "common/errors.h"
#include "engine/core/cvar.h"
#include "engine/core/log.h"

namespace {

Cvar::Range<Cvar::Cvar<int>> timeoutSeconds("server.challenge.timeout", "Timeout (in seconds) of a challenge",
                                            Cvar::NONE, 5, 1, INT32_MAX);

void WarnOfLength(uint64_t bytes) {
    if (bytes > MAX_CHALLENGE_BYTES)
        Log::Warn("server.challenge.length %u is more than a connect request carries: challenges have %u bytes", bytes,
                  MAX_CHALLENGE_BYTES);
}

Cvar::Callback<Cvar::Range<Cvar::Cvar<uint64_t>>> length(
    "server.challenge.length",
    "Length in bytes of the challenge data (The hexadecimal representation will be twice as long)", Cvar::NONE, 8,
    WarnOfLength, 1, INT64_MAX);
Cvar::Range<Cvar::Cvar<uint64_t>> count("server.challenge.count", "Maximum number of active challenges kept in memory",
                                        Cvar::NONE, 1024, 1, 230584300921369395);

std::deque<Challenge> challenges;

void Cleanup() {
    const auto now = std::chrono::steady_clock::now();
    // Looks at the whole deque, not just its front: a challenge keeps the timeout in force when it
    // was made, so a later one with 5 seconds can expire before an older one with 60.
    std::erase_if(challenges, [now](const Challenge& c) { return c.created + c.timeout < now; });
}

// "0aF3" gives the bytes 10 and 243. Empty text succeeds with no bytes.
std::optional<std::vector<uint8_t>> DecodeHex(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

} // namespace

Challenge::Challenge(const netadr_t& from, std::vector<uint8_t> data)
    : created(std::chrono::steady_clock::now()),
      timeout(std::chrono::seconds(timeoutSeconds.Get())),
      bytes(std::move(data)),
      source(from) {
    source.port = source.port4 = source.port6 = 0;
}

void ChallengeManager::Add(Challenge challenge) {
    // Expired entries go first, so that they cannot cost a live one its place. The count is at
    // least 1, so a full deque has a front to pop.
    Cleanup();
    if (challenges.size() >= count.Get())
        challenges.pop_front();
    challenges.push_back(std::move(challenge));
}

bool ChallengeManager::MatchString(const netadr_t& source, std::string_view text, std::chrono::nanoseconds* age) {
    std::optional<std::vector<uint8_t>> bytes = DecodeHex(text);
    if (!bytes)
        return false;
    const Challenge candidate(source, std::move(*bytes));
    Cleanup();
    for (auto it = challenges.begin(); it != challenges.end(); ++it) {
        if (it->bytes != candidate.bytes || !NET_CompareBaseAdrMask(it->source, candidate.source))
            continue;
        // The candidate's creation time stands for the arrival of the answer. The age has to be
        // read before the erase destroys the entry.
        if (age)
            *age = candidate.created - it->created;
        challenges.erase(it);
        return true;
    }
    return false;
}

void ChallengeManager::Clear() {
    challenges.clear();
}

std::vector<uint8_t> ChallengeManager::NewBytes() {
    std::vector<uint8_t> bytes(std::min(length.Get(), MAX_CHALLENGE_BYTES));
    // getrandom may give fewer bytes than asked for, so each turn goes on behind those already
    // drawn.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0)
            Sys::Error("Could not draw random bytes");
        done += got;
    }
    return bytes;
}

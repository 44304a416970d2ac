/*
 * Stores challenges for client addresses and checks when a reply in hex digits matches one: once,
 * from the same host, before it expires or is pushed out. The store is shared by the whole
 * process, so the fixture empties it around each test.
 */
#include <gtest/gtest.h>

#include "common/format.h"
#include "engine/core/cvar_registry.h"
#include "engine/server/challenges.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"

namespace {

netadr_t Address(uint8_t last, uint16_t port = 27960) {
    netadr_t address{.type = NETADR_IP, .ip = {192, 0, 2, last}, .port = port};
    return address;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t byte : bytes)
        text += Str::Format("%02X", byte);
    return text;
}

struct Challenges : testing::Test {
    Testing::CvarGuard cvars;

    Challenges() { ChallengeManager::Clear(); }
    ~Challenges() override { ChallengeManager::Clear(); }
};

} // namespace

// The order matters: the tries from other addresses must leave the challenge in place, and the
// first match uses it up, so the same text then fails.
TEST_F(Challenges, MatchOnceFromTheSameHostInEitherCase) {
    const std::vector<uint8_t> bytes = {0xab, 0x01, 0xff};
    ChallengeManager::Add(Challenge(Address(1), bytes));
    EXPECT_FALSE(ChallengeManager::MatchString(Address(2), Hex(bytes)));
    netadr_t otherFamily{.type = NETADR_IP6};
    EXPECT_FALSE(ChallengeManager::MatchString(otherFamily, Hex(bytes)));
    // Another port of the same host is the same client.
    EXPECT_TRUE(ChallengeManager::MatchString(Address(1, 5), Hex(bytes)));
    EXPECT_FALSE(ChallengeManager::MatchString(Address(1), Hex(bytes)));
}

// One byte is stored. The texts are half a byte, a wrong digit, a space, a byte too many and
// nothing; the last match shows that none of them used the challenge up.
TEST_F(Challenges, RefuseBadTextWithoutTouchingTheStore) {
    ChallengeManager::Add(Challenge(Address(1), {0xab}));
    for (const char* text : {"a", "ag", "a ", "abab", ""})
        EXPECT_FALSE(ChallengeManager::MatchString(Address(1), text)) << text;
    EXPECT_TRUE(ChallengeManager::MatchString(Address(1), "aB"));
}

TEST_F(Challenges, PushOutTheOldestWhenFull) {
    Cvar::SetValue("server.challenge.count", "2");
    for (uint8_t n = 1; n <= 3; n++)
        ChallengeManager::Add(Challenge(Address(1), {n}));
    EXPECT_FALSE(ChallengeManager::MatchString(Address(1), "01"));
    EXPECT_TRUE(ChallengeManager::MatchString(Address(1), "02"));
    EXPECT_TRUE(ChallengeManager::MatchString(Address(1), "03"));
}

TEST_F(Challenges, ExpireAfterTheirTimeout) {
    Challenge old(Address(1), {7});
    // Moving the creation time back avoids a wait. The default timeout must lie between the 4 and
    // 6 seconds used here.
    old.created -= std::chrono::seconds(6);
    ChallengeManager::Add(old);
    Challenge young(Address(1), {8});
    young.created -= std::chrono::seconds(4);
    ChallengeManager::Add(young);
    EXPECT_FALSE(ChallengeManager::MatchString(Address(1), "07"));
    EXPECT_TRUE(ChallengeManager::MatchString(Address(1), "08"));
}

TEST_F(Challenges, DrawTheConfiguredLengthUpToWhatAConnectCarriesAndWarnPastIt) {
    EXPECT_EQ(ChallengeManager::NewBytes().size(), 8u);
    // A connect request gives the challenge back beside a key of 512 digits, in a line of 1023 characters.
    ASSERT_EQ(MAX_CHALLENGE_BYTES, 129u);
    const std::string cut =
        "Warn: server.challenge.length %s is more than a connect request carries: challenges have 129 bytes";
    // 129 is the longest length that passes without a warning and 130 the first that is cut. The
    // largest 64-bit value shows that the limit is applied before any narrowing could turn it into
    // a small or negative length.
    for (auto [length, warned] : {std::pair{"129", false}, {"130", true}, {"9223372036854775807", true}}) {
        // A new capture for each length keeps an earlier warning from counting for a later one.
        Testing::LogCapture log;
        Cvar::SetValue("server.challenge.length", length);
        EXPECT_EQ(ChallengeManager::NewBytes().size(), 129u) << length;
        EXPECT_EQ(log.Contains(Str::Format(cut, length)), warned) << log.Text();
    }
}

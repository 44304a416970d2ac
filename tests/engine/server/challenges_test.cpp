#include <gtest/gtest.h>

#include "common/format.h"
#include "engine/core/cvar_registry.h"
#include "engine/server/challenges.h"
#include "support/core/cvar_guard.h"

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
    old.created -= std::chrono::seconds(6);
    ChallengeManager::Add(old);
    Challenge young(Address(1), {8});
    young.created -= std::chrono::seconds(4);
    ChallengeManager::Add(young);
    EXPECT_FALSE(ChallengeManager::MatchString(Address(1), "07"));
    EXPECT_TRUE(ChallengeManager::MatchString(Address(1), "08"));
}

TEST_F(Challenges, DrawTheConfiguredLengthUpToWhatTheirAnswerCarries) {
    EXPECT_EQ(ChallengeManager::NewBytes().size(), 8u);
    // The answer is one line, and a client reads 1023 characters of it.
    EXPECT_EQ(CHALLENGE_ANSWER.size() + 2 * MAX_CHALLENGE_BYTES, 1022u);
    for (auto [length, drawn] : {std::pair{"502", 502u}, {"503", 502u}, {"9223372036854775807", 502u}}) {
        Cvar::SetValue("server.challenge.length", length);
        EXPECT_EQ(ChallengeManager::NewBytes().size(), drawn) << length;
    }
}

/*
 * Feeds QueryLimiter made-up addresses and times in milliseconds to check that each network gets
 * five answers in two seconds, that one table serves all networks, and that the LAN is exempt.
 */
#include <gtest/gtest.h>

#include "engine/server/limiter.h"

namespace {

netadr_t V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return {.type = NETADR_IP, .ip = {a, b, c, d}};
}

} // namespace

TEST(QueryLimiter, RefusesTheSixthQueryOfANetworkInTwoSeconds) {
    QueryLimiter limiter;
    for (int n = 0; n < 5; n++)
        EXPECT_FALSE(limiter.Refuses(V4(192, 0, 2, n % 2 ? 1 : 77), 1000 + n));
    EXPECT_TRUE(limiter.Refuses(V4(192, 0, 2, 200), 1010));
    EXPECT_FALSE(limiter.Refuses(V4(192, 0, 3, 1), 1010)) << "another network";
    // The record of 1000 is 2001 ms old by now, which frees a place.
    EXPECT_FALSE(limiter.Refuses(V4(192, 0, 2, 1), 3001)) << "the first record has aged out";
}

TEST(QueryLimiter, RefusesEveryoneOnceTheTableFillsInTheWindow) {
    QueryLimiter limiter;
    // 48 different networks with one query each fill the table, so a network never seen before is
    // refused until those records are 2000 ms old.
    for (int n = 0; n < 48; n++)
        EXPECT_FALSE(limiter.Refuses(V4(198, 51, n, 1), 500));
    EXPECT_TRUE(limiter.Refuses(V4(203, 0, 113, 1), 501));
    EXPECT_FALSE(limiter.Refuses(V4(203, 0, 113, 1), 2500));
}

TEST(QueryLimiter, CountsIpv6NetworksByTheirFirstSevenBytes) {
    QueryLimiter limiter;
    netadr_t address{.type = NETADR_IP6, .ip6 = {0x20, 0x01, 0x0d, 0xb8, 1, 2, 3}};
    for (int n = 0; n < 5; n++) {
        address.ip6[15] = static_cast<uint8_t>(n);
        EXPECT_FALSE(limiter.Refuses(address, 100));
    }
    // The eighth byte lies outside the network part, so this still counts as the sixth query.
    address.ip6[7] = 9;
    EXPECT_TRUE(limiter.Refuses(address, 100));
}

TEST(QueryLimiter, AlwaysAnswersTheLanAndNeverRecordsIt) {
    QueryLimiter limiter;
    for (int n = 0; n < 100; n++)
        EXPECT_FALSE(limiter.Refuses(V4(127, 0, 0, 1), 100));
    for (int n = 0; n < 5; n++)
        EXPECT_FALSE(limiter.Refuses(V4(192, 0, 2, 1), 100));
}

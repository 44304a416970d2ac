/*
 * Turns address texts into netadr_t values and checks the lookup result, the printed form, the
 * comparisons and the LAN test. The last test drives the DNS resolver through rounds of set, poll
 * and stop. Net::enabled is shared state, so the test that changes it saves it first and puts it
 * back.
 */
#include "engine/network/address.h"

#include <thread>

#include <gtest/gtest.h>

#include "engine/network/resolver.h"
#include "support/core/log_capture.h"
#include "support/private_network.h"

namespace {

netadr_t Address(std::string_view text) {
    netadr_t address;
    NET_StringToAdr(text, address);
    return address;
}

TEST(Address, ParsesAndPrints) {
    const Testing::PrivateNetwork network;
    // A port has 16 bits, so 65537 comes out as 65537 - 65536 = 1. In "[::1]5000" no colon follows
    // the bracket, so the digits are no port and 27960 is used.
    for (auto [text, result, printed] : {
             std::tuple{"1.2.3.4:27961", NET_LOOKUP_WITH_PORT, "1.2.3.4:27961"},
             {"1.2.3.4", NET_LOOKUP_DEFAULT_PORT, "1.2.3.4:27960"},
             {"1.2.3.4:65537", NET_LOOKUP_WITH_PORT, "1.2.3.4:1"},
             {"[::1]:5000", NET_LOOKUP_WITH_PORT, "[::1]:5000"},
             {"[::1]5000", NET_LOOKUP_DEFAULT_PORT, "[::1]:27960"},
             {"::1", NET_LOOKUP_DEFAULT_PORT, "[::1]:27960"},
             {"localhost:7", NET_LOOKUP_WITH_PORT, "127.0.0.1:7"},
             {"loopback", NET_LOOKUP_WITH_PORT, "loopback"},
             {"[", NET_LOOKUP_FAILED, ""},
         }) {
        netadr_t address;
        EXPECT_EQ(NET_StringToAdr(text, address), result) << text;
        EXPECT_EQ(Net::AddressToString(address, true), printed);
    }
}

TEST(Address, ATwoFamilyAddressStandsForThePreferredOne) {
    const int enabled = Net::enabled;
    netadr_t dual{NETADR_IP_DUAL, Address("1.2.3.4").ip, Address("::2").ip6, 0, 4, 6};
    // Read as bits, 1 admits IPv4, 2 admits IPv6 and 4 prefers IPv6 where it is admitted: 7 picks
    // IPv6, but 5 lacks the 2 and falls back to IPv4.
    for (auto [enabled, text] : {std::pair{3, "1.2.3.4:4"}, {7, "[::2]:6"}, {2, "[::2]:6"}, {5, "1.2.3.4:4"}}) {
        Net::enabled = enabled;
        EXPECT_EQ(Net::AddressToString(dual, true), text);
        EXPECT_TRUE(NET_CompareAdr(dual, Address(text)));
    }
    EXPECT_TRUE(NET_CompareBaseAdrMask(dual, Address("1.2.3.4:5")));
    EXPECT_FALSE(NET_CompareAdr(dual, Address("1.2.3.4:5")));
    Net::enabled = enabled;
}

TEST(Address, OnlyPrivateNetworksAreLan) {
    for (const char* text :
         {"loopback", "10.9.8.7", "127.0.0.2", "172.31.255.255", "192.168.0.1", "fe80::1", "fd00::1"})
        EXPECT_TRUE(Sys_IsLANAddress(Address(text))) << text;
    for (const char* text : {"172.32.0.1", "192.169.0.1", "203.0.113.1", "fec0::1", "2001:db8::1"})
        EXPECT_FALSE(Sys_IsLANAddress(Address(text))) << text;
}

TEST(ResolverThread, FollowsChangesAndRestarts) {
    Testing::LogCapture log;
    Net::DNSQuery query = Net::AllocDNSQuery();
    EXPECT_NE(query, Net::DNSQuery::NONE);
    for (int round = 1; round <= 20; round++) {
        Net::SetDNSQuery(query, "10.0.0.1:99", NET_ENABLEV4);
        Net::SetDNSQuery(query, Str::Format("127.0.0.%d", round), NET_ENABLEV4 | NET_ENABLEV6);
        // This ends on any IPv4 result, so setting a query has to clear the last round's address
        // first.
        while (Net::GetDNSResult(query).ipv4.type == NETADR_BAD)
            std::this_thread::yield();
        EXPECT_EQ(Net::AddressToString(Net::GetDNSResult(query).ipv4, true), Str::Format("127.0.0.%d:0", round));
        EXPECT_EQ(Net::GetDNSResult(query).ipv6.type, NETADR_BAD);
        Net::StopDNSResolver();
    }
    EXPECT_EQ(log.Count("Starting DNS resolver thread"), 20);
}

} // namespace

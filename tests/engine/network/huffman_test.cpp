/*
 * Grows an adaptive Huffman tree from byte counts and checks that its codes equal the fixed table
 * MESSAGE_CODES. The other tests run Huff_Compress and Huff_Decompress in place on message
 * buffers, looking at exact bytes, round trips and the limits of the buffer. Both calls take the
 * offset at which coding starts, and a round trip needs the same offset in both.
 */
#include "engine/network/huffman.h"

#include <random>

#include <gtest/gtest.h>

#include "engine/network/huffman_tree.h"
#include "engine/network/message_code.h"

namespace {

/// How often each byte occurs in the traffic from which the fixed code is made.
// clang-format off
constexpr int msg_hData[256] = {
    250315, 41193, 6292, 7106, 3730, 3750, 6110, 23283, 33317, 6950, 7838, 9714, 9257, 17259, 3949, 1778,
    8288, 1604, 1590, 1663, 1100, 1213, 1238, 1134, 1749, 1059, 1246, 1149, 1273, 4486, 2805, 3472,
    21819, 1159, 1670, 1066, 1043, 1012, 1053, 1070, 1726, 888, 1180, 850, 960, 780, 1752, 3296,
    10630, 4514, 5881, 2685, 4650, 3837, 2093, 1867, 2584, 1949, 1972, 940, 1134, 1788, 1670, 1206,
    5719, 6128, 7222, 6654, 3710, 3795, 1492, 1524, 2215, 1140, 1355, 971, 2180, 1248, 1328, 1195,
    1770, 1078, 1264, 1266, 1168, 965, 1155, 1186, 1347, 1228, 1529, 1600, 2617, 2048, 2546, 3275,
    2410, 3585, 2504, 2800, 2675, 6146, 3663, 2840, 14253, 3164, 2221, 1687, 3208, 2739, 3512, 4796,
    4091, 3515, 5288, 4016, 7937, 6031, 5360, 3924, 4892, 3743, 4566, 4807, 5852, 6400, 6225, 8291,
    23243, 7838, 7073, 8935, 5437, 4483, 3641, 5256, 5312, 5328, 5370, 3492, 2458, 1694, 1821, 2121,
    1916, 1149, 1516, 1367, 1236, 1029, 1258, 1104, 1245, 1006, 1149, 1025, 1241, 952, 1287, 997,
    1713, 1009, 1187, 879, 1099, 929, 1078, 951, 1656, 930, 1153, 1030, 1262, 1062, 1214, 1060,
    1621, 930, 1106, 912, 1034, 892, 1158, 990, 1175, 850, 1121, 903, 1087, 920, 1144, 1056,
    3462, 2240, 4397, 12136, 7758, 1345, 1307, 3278, 1950, 886, 1023, 1112, 1077, 1042, 1061, 1071,
    1484, 1001, 1096, 915, 1052, 995, 1070, 876, 1111, 851, 1059, 805, 1112, 923, 1103, 817,
    1899, 1872, 976, 841, 1127, 956, 1159, 950, 7791, 954, 1289, 933, 1127, 3207, 1020, 927,
    1355, 768, 1040, 745, 952, 805, 1073, 740, 1013, 805, 1008, 796, 996, 1057, 11457, 13504,
};
// clang-format on

std::string Digits(HuffmanCode code) {
    std::string digits;
    // The lowest bit of the code is the first digit: bits 0b10 with length 2 give "01".
    for (int i = 0; i < code.length; i++)
        digits += code.bits >> i & 1 ? '1' : '0';
    return digits;
}

TEST(Huffman, TheFixedCodeIsWhatTheTreeGrowsInto) {
    huff_t tree;
    // The tree adapts with each byte, so its final shape depends on the order as well as on the
    // counts. Feeding the bytes in another order can give other codes.
    for (int byte = 0; byte < 256; byte++) {
        for (int i = 0; i < msg_hData[byte]; i++)
            Huff_addRef(tree, static_cast<uint8_t>(byte));
    }
    for (int symbol = 0; symbol <= huff_t::NYT; symbol++) {
        std::string grown;
        tree.Encode(symbol, [&](bool bit) { grown += bit ? '1' : '0'; });
        EXPECT_EQ(Digits(MESSAGE_CODES[symbol]), grown) << symbol;
    }

    // The loop above would still pass if the tree and the table changed alike; these literal codes
    // would not.
    for (auto [symbol, digits] : {std::pair{0, "01"},
                                  {1, "11011"},
                                  {8, "10101"},
                                  {32, "111011"},
                                  {65, "0000101"},
                                  {255, "001001"},
                                  {huff_t::NYT, "00000000100"}})
        EXPECT_EQ(Digits(MESSAGE_CODES[symbol]), digits);
}

// "AB" traced: 'A' is 01000001, which fills a byte from its low bit up as 0x82. Then "0" and
// 01000010 follow, giving 0x84 and one last 0 bit in the byte after it.
TEST(Huffman, ANewByteGoesOutWithItsTopBitFirst) {
    // After the big-endian length: 'A' as plain bits, top first; then its code "1", or the code "0" of the new-byte
    // node and 'B'. The byte that would take the next bit is always sent, and clean.
    for (auto [plain, coded] : {std::pair{"A", std::string_view("\x00\x01\x82\x00", 4)},
                                {"AA", std::string_view("\x00\x02\x82\x01", 4)},
                                {"AB", std::string_view("\x00\x02\x82\x84\x00", 5)}}) {
        MessageBuffer msg;
        // Stale ones in the storage make a last byte that was not cleared show up.
        msg.storage.fill(std::byte{0xFF});
        msg.Assign(AsBytes(std::string("hdr") + plain));
        Huff_Compress(msg, 3);
        EXPECT_EQ(AsText(msg.Content()), std::string("hdr").append(coded)) << plain;
    }
}

TEST(Huffman, AdaptiveCodingRoundTrips) {
    std::mt19937 random(1);
    for (int spread : {1, 7, 256}) {
        Bytes plain(5000);
        for (std::byte& byte : plain)
            byte = std::byte(random() % spread);
        MessageBuffer msg(plain);
        Huff_Compress(msg, CONNECT_PLAIN_BYTES);
        // Seven equally likely values need just under three bits each, about 1800 bytes for 5000,
        // while 256 random values cannot be halved.
        EXPECT_EQ(msg.cursize < 2500, spread < 256);
        Huff_Decompress(msg, CONNECT_PLAIN_BYTES);
        EXPECT_EQ(ToBytes(msg.Content()), plain);
    }
}

TEST(Huffman, NeitherDirectionOutgrowsTheBuffer) {
    Bytes buffer = ToBytes("\xFF\xFF\x82 world");
    msg_t msg{.data = buffer.data(), .maxsize = 9, .cursize = 9};
    // The first byte takes 8 bits, its repeat at least 1 and the seven other new bytes at least 9
    // each. That is 72 bits, or 9 bytes, and the length adds two more than the buffer has room
    // for.
    Huff_Compress(msg, 0);
    EXPECT_TRUE(msg.overflowed);

    // The first three bytes are now read as coded input, so the failed compression must have left
    // them alone. They announce 65535 bytes, which is cut to the 9 that fit; 0x82 decodes to 'A'.
    msg.cursize = 3;
    Huff_Decompress(msg, 0);
    EXPECT_EQ(msg.cursize, 9);
    EXPECT_EQ(buffer.front(), std::byte{'A'});
    EXPECT_EQ(buffer.back(), std::byte{0});
}

} // namespace

/*
 * Writes a small probe cache to text, reads it back, and checks that text with a damaged number is
 * refused. Most refusal cases change one place in the valid text, so that the change alone can
 * cause the refusal.
 */
#include <gtest/gtest.h>

#include "engine/renderer/world/probe_cache.h"

namespace {

/// Two probes over a grid of 2 x 1 x 2 cells.
ProbeCacheFile TwoProbes() {
    // With two origins a cell may hold 0, 1 or 2; the damaged list has a 3, which is refused. Six
    // decimals carry these coordinates exactly, so they can be compared with ==.
    return {.header = "12 34 56 78 90",
            .probeSize = 32,
            .spacing = 256,
            .gridSize = {2, 1, 2},
            .origins = {{128, -64.5f, 32}, {384, 0, 1e6f}},
            .cells = {0, 1, 2, 2}};
}

TEST(ProbeCache, ReadsBackWhatItWrote) {
    const std::string text = WriteProbeCache(TwoProbes());
    EXPECT_EQ(text,
              "0 12 34 56 78 90\n32 256\n2 1 2 2\n128.000000 -64.500000 32.000000\n"
              "384.000000 0.000000 1000000.000000\n0\n1\n2\n2\n");
    const Result<ProbeCacheFile> read = ReadProbeCache(text);
    ASSERT_TRUE(read) << read.Error().message;
    EXPECT_EQ(read->header, "12 34 56 78 90");
    EXPECT_EQ(read->gridSize, glm::uvec3(2, 1, 2));
    EXPECT_EQ(read->origins, TwoProbes().origins);
    EXPECT_EQ(read->cells, TwoProbes().cells);

    // Line ends of another system, and a last line without one.
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The last line end is two characters by now, so it takes two pops.
    crlf.pop_back();
    crlf.pop_back();
    ASSERT_TRUE(ReadProbeCache(crlf));
    EXPECT_EQ(ReadProbeCache(crlf)->cells, TwoProbes().cells);
}

TEST(ProbeCache, AnotherVersionIsReadNoFurtherThanItsKey) {
    // The second line would fail as sizes, but a version other than 0 ends the read after the
    // header.
    const Result<ProbeCacheFile> read = ReadProbeCache("1 12 34 56 78 90\nwhatever follows\n");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, 1u);
    EXPECT_EQ(read->header, "12 34 56 78 90");
}

// Each would otherwise size an allocation, name a probe that does not exist, or leave a cell unset.
TEST(ProbeCache, RefusesEveryDamagedNumber) {
    const std::string good = WriteProbeCache(TwoProbes());
    // Changes the first match only. If `from` is missing, replace throws, so no case can pass on
    // undamaged text by mistake.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        return text.replace(text.find(from), from.size(), to);
    };
    // 2147483648 x 2147483648 x 4 is 2^64, which wraps to 0 in 64 bits and would agree with the
    // absent cells. 1e39 is past the largest float.
    const std::string damaged[] = {
        "",
        "0\n",
        "x 12 34 56 78 90\n32 256\n2 1 2 0\n0\n0\n0\n0\n",
        replaced("32 256", "32"),
        replaced("32 256", "32  256"),
        replaced("32 256", "-32 256"),
        replaced("2 1 2 2", "2 1 2"),
        replaced("2 1 2 2", "4294967295 4294967295 4294967295 2"),
        "0 1 2 3 4 5\n32 256\n2147483648 2147483648 4 0\n",
        replaced("2 1 2 2", "2 1 2 4294967295"),
        replaced("2 1 2 2", "2 1 3 2"),
        replaced("2 1 2 2", "99999999999 1 2 2"),
        replaced("128.000000", "nan"),
        replaced("128.000000", "inf"),
        replaced("128.000000", "1e39"),
        replaced("-64.500000 32.000000", "-64.500000"),
        replaced("\n2\n2\n", "\n2\n3\n"),
        replaced("\n2\n2\n", "\n2\n"),
        replaced("\n2\n2\n", "\n2\n2\n0\n"),
        replaced("\n1\n", "\n1 \n"),
        good.substr(0, good.size() / 2),
    };
    for (const std::string& text : damaged)
        EXPECT_FALSE(ReadProbeCache(text)) << text;
}

} // namespace

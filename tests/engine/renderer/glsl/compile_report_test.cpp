/*
 * Covers two text functions that need no GL: one turns a driver's info log into entries of line,
 * column and token, the other prints numbered source with markers under the lines that such
 * entries name.
 */
#include "engine/renderer/glsl/compile_report.h"

#include <gmock/gmock.h>

#include "common/format.h"

namespace {

using enum glDriverVendor_t;
using testing::HasSubstr;

TEST(InfoLog, IsReadInEachVendorsFormat) {
    const struct {
        glDriverVendor_t vendor;
        std::string_view log;
        std::string_view entry; ///< Line, column and token.
    } cases[] = {
        {ATI, "ERROR: 0:5: x", "5 -1 "},
        {INTEL, "WARNING: 0:5: x", "0 -1 "},
        {ATI, "ERROR: 0:5", ""},
        {ATI, "ERROR: no number", ""},
        {MESA, "0:7(3): error: x", "7 3 "},
        {MESA, "0:7: error", "7 -1 "},
        {MESA, "0:7(x): error", ""},
        {MESA, "error: 7", ""},
        {MESA, "0:2147483648(1): error", ""},
        {NVIDIA, R"(0(12) : error C1: "a" hides "name")", "12 -1 name"},
        {NVIDIA, R"(0(12) odd")", "12 -1 ) odd"},
        {NVIDIA, "0(12) : error", "12 -1 "},
        {NVIDIA, "0(12", ""},
    };
    for (const auto& [vendor, log, expected] : cases) {
        std::string found;
        std::vector<InfoLogEntry> entries = ParseInfoLog(log, vendor).value();
        for (const InfoLogEntry& entry : entries) {
            found += Str::Format("%d %d %s", entry.line, entry.character, entry.token);
            EXPECT_EQ(entry.error, log);
        }
        EXPECT_EQ(found, expected) << log;
    }
    EXPECT_FALSE(ParseInfoLog("0:7(3): error: x", UNKNOWN));
}

TEST(SourceListing, MarksTheColumnOrTheTokenOrTheWholeLine) {
    const struct {
        std::string line;
        int column;
        std::string token;
        // The first six characters lie under the line number's prefix. Column 2 of "ab", counted
        // from 0, lies past the end, so the whole line is marked.
        std::string marker;
    } cases[] = {
        {"\tfoo = 1;", 3, "", "------\t--^-----"},
        {"\t\tab", 0, "", "------\t\t^---"},
        {"\t\t", 1, "", "-------^"},
        {"x = x + 1;", -1, "x", "------^---^-----"},
        {"\taaa", -1, "aa", "------\t^^-"},
        {"\t\t", -1, "\t", "--------"},
        {"ab", 2, "", "^^^^^^^^"},
        {"", -1, "x", "^^^^^^"},
    };
    for (const auto& [line, column, token, marker] : cases) {
        const InfoLogEntry entries[] = {{1, column, token, "why"}};
        EXPECT_EQ(ListSource(line + "\nno line feed", entries, 450), "   1: " + line + '\n' + marker + "\nwhy\n\n");
    }
}

TEST(SourceListing, NumbersLinesAsTheDriverDoes) {
    std::string_view source = "a\n#line 10000 // b.glsl\nb\n";
    EXPECT_EQ(ListSource(source, {}, 330), "   1: a\n   2: #line 10000 // b.glsl\n10000: b\n");
    // Before GLSL 3.30, #line gives the number of its own line, so the line after it is one
    // higher.
    EXPECT_THAT(ListSource(source, {}, 150), HasSubstr("\n10001: b\n"));
}

TEST(SourceListing, ShowsErrorsInLogOrderUnderTheLastLineOfTheirNumber) {
    const InfoLogEntry entries[] = {{2, 0, "", "first"}, {2, 0, "", "second"}, {1, 0, "", "passed"}};
    EXPECT_EQ(ListSource("h\nh\n#line 1\na\nb\n", entries, 450),
              "   1: h\n   2: h\n   3: #line 1\n   1: a\n   2: b\n------^\nfirst\n\n------^\nsecond\n\n");
}

} // namespace

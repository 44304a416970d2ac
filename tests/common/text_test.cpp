/*
 * Covers the text helpers: printf-like formatting, bounded copies, name filters, UTF-8, colour
 * codes and MD5. Many cases are about input that is too long, malformed or incomplete, where the
 * result is a cut, a replacement, a literal copy or a drop. MD5 is compared with the md5sum
 * program, so that test needs it on the machine.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include "common/color.h"
#include "common/md5.h"
#include "common/utf8.h"
#include "support/drop.h"
#include "support/temp_dir.h"

namespace {

using Str::Format;

TEST(Format, FollowsPrintf) {
    EXPECT_EQ(Format("%5d|%-5d|%05d|%+d|%%", 42, 42, -42, 1), "   42|42   |-0042|+1|%");
    EXPECT_EQ(Format("%08x %X %#x %lu %zu", -1, uint8_t{171}, 255, 7ul, size_t{8}), "ffffffff AB 0xff 7 8");
    EXPECT_EQ(Format("%.2f %f %g %6.1e", 1.005f, 2.5, 0.5, 1234.5), "1.00 2.500000 0.5 1.2e+03");
    EXPECT_EQ(Format("%-4s|%4s|%.2s|%*d|%-*s|%.*s|%c", "a", "b", "cde", 3, 7, 2, "f", 1, "gh", 'i'),
              "a   |   b|cd|  7|f |g|i");
}

TEST(Format, GoesByTheTypeOfEachArgument) {
    enum class Level : uint8_t { HIGH = 200 };
    // The letter picks a style only where it suits the argument, so a mismatch prints the value in
    // its own form and reads no wrong memory.
    EXPECT_EQ(Format("%d %s %d %f %u", "text", 12, 1.5, 3, -1), "text 12 1.5 3 -1");
    EXPECT_EQ(Format("%s %d %s %d %s", true, true, 'a', 'a', Level::HIGH), "true 1 a 97 200");
    // Specifiers without an argument stay as they are. With no arguments at all the text is not
    // even scanned for "%%", as the last case here shows.
    EXPECT_EQ(Format("%d and %5s %", 1), "1 and %5s %");
    EXPECT_EQ(Format("%000000000000d|%--5d|%*d", 7, 3, -4, 1), "7|3    |1   ");
    EXPECT_EQ(Format("100%% %s"), "100%% %s");
}

TEST(Text, BoundedWritesCutAndTerminate) {
    char buffer[8];
    G_strncpyz(std::span(buffer, 4), "abcdef");
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(Testing::DropMessage([] { G_strncpyz({}, "a"); }), "G_strncpyz: destsize < 1");

    testing::internal::CaptureStderr();
    // The text has 10 characters and needs 11 bytes with its terminator; the buffer of 8 keeps 7
    // of them.
    Com_sprintf(buffer, "%s%d", "abcdefgh", 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Com_sprintf: Output length 8 too short, 11 bytes required.\n");
    EXPECT_STREQ(buffer, "abcdefg");

    // The limit of 32000 includes the terminator, so 31999 characters are the most that fit.
    EXPECT_EQ(va("%31999s", "").size(), 31999u);
    EXPECT_THROW(va("%32000s", ""), Sys::DropErr);
}

TEST(Text, FiltersMatchTheStartOfAName) {
    // The filter may end before the name does, so "ab" matches "abc". A star settles for the first
    // place where the plain text after it occurs: in "axxabc" it takes the first a, the question
    // mark takes x, and c then meets the second x. Inside brackets "]]" stands for one closing
    // bracket, and a dash at the end for itself.
    for (auto [filter, name, matches] : std::initializer_list<std::tuple<const char*, const char*, bool>>{
             {"sv_*", "SV_FPS", true},
             {"sv_*", "cl_sv", false},
             {"a?c", "abc", true},
             {"ab", "abc", true},
             {"r_[a-c]*", "r_blur", true},
             {"r_[a-c]*", "r_dlight", false},
             {"*[x", "a[x", true},
             {"[a]]]b", "]b", true},
             {"[a-]", "-", true},
             {"a[", "ab", false},
             {"*a?c", "axxabc", false},
         })
        EXPECT_EQ(Com_Filter(filter, name, false), matches) << filter << " " << name;
    EXPECT_FALSE(Com_Filter("sv_*", "SV_FPS", true));
    EXPECT_EQ(G_stristr("Hello World", "WORLD"), 6u);
    EXPECT_EQ(G_stristr("abc", "abd"), std::string_view::npos);
}

TEST(Utf8, MalformedInputBecomesTheReplacementCharacter) {
    using namespace std::literals;
    // A sequence that breaks off gives one replacement and the byte that broke it is read afresh,
    // so Z survives. An overlong or too large sequence is replaced as a whole.
    for (auto [bytes, text] : {
             std::pair{"a\0\xE2\x82\xAC\xF4\x8F\xBF\xBF"sv, U"a\0\u20AC\U0010FFFF"sv},
             {"\x80Z\xC3Z\xE2\x82", U"\uFFFDZ\uFFFDZ\uFFFD"},
             {"\xC0\x80\xE0\x80\x80\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD"},
         })
        EXPECT_EQ(Str::UTF8To32(bytes), text);
    EXPECT_EQ(Str::UTF32To8(U"a\u00E9\u20AC\U0010FFFF"), "a\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF");
    EXPECT_EQ(Str::UTF32To8(Str::UTF8To32("\xED\xA0\x80")), Str::UNICODE_REPLACEMENT_CHAR_UTF8);

    // This decoder is lenient and puts no replacement in: with its third byte missing, E2 82
    // counts that byte as zero and gives 0x2000 + 0x80.
    for (auto [bytes, code] : {std::pair{"\xE2\x82\xAC", 0x20AC}, {"\xE2\x82", 0x2080}, {"\xF5", 0x75}, {"", 0}})
        EXPECT_EQ(G_UTF8_CodePoint(bytes), code);
}

TEST(Utf8, ValidityRefusesWhatADecoderWouldReplace) {
    using namespace std::literals;
    for (auto [bytes, valid] : {
             std::pair{"a\0\xC3\xA9\xE2\x82\xAC\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"sv, true},
             {""sv, true},
             {"\x80"sv, false},
             {"\xC3"sv, false},
             {"\xC1\xBF"sv, false},
             {"\xE0\x9F\xBF"sv, false},
             {"\xED\xA0\x80"sv, false},
             {"\xF4\x90\x80\x80"sv, false},
             {"\xF5\x80\x80\x80"sv, false},
             {"\xE2\x82z"sv, false},
         })
        EXPECT_EQ(Str::IsValidUTF8(bytes), valid) << bytes;
}

TEST(Utf8, EscapingLeavesNoControlCharacterButTabAndNewline) {
    using namespace std::literals;
    for (auto [bytes, shown] : {
             std::pair{"name\t^1red\ncaf\xC3\xA9 \xE2\x82\xAC"sv, "name\t^1red\ncaf\xC3\xA9 \xE2\x82\xAC"sv},
             {"\x1B[2J\r\x07\0\x7F"sv, "\\x1B[2J\\x0D\\x07\\x00\\x7F"sv},
             // C1 controls, as UTF-8 and as stray bytes, and the rest of what is not UTF-8.
             {"\xC2\x9B[2J\xC2\xA0"sv, "\\xC2\\x9B[2J\xC2\xA0"sv},
             {"\x9B[2J\xFF\xE2\x82"sv, "\\x9B[2J\\xFF\\xE2\\x82"sv},
         })
        EXPECT_EQ(Str::EscapeControlCharacters(bytes), shown);
}

TEST(Color, CodesSelectTheirColours) {
    // "^*" returns to the default colour, which is the blue handed to the iterator.
    for (auto [code, color] : {std::pair{"^7", Color::White},
                               {"^a", {1, 0.6f, 0.1f}},
                               {"^X0F0", Color::Green},
                               {"^#ff8000", {1, 128 / 255.0f, 0}},
                               {"^*", Color::Blue}}) {
        Color::Token token = *Color::TokenIterator(code, Color::Blue);
        EXPECT_EQ(token.text, code);
        EXPECT_EQ(token.color, color) << code;
    }
    // The short form needs both hex digits of each channel to be equal: 17, 34 and 51 are 11, 22
    // and 33. 128 is 80, so the second colour takes the long form.
    EXPECT_EQ(Color::ToString({17, 34, 51}), "^x123");
    EXPECT_EQ(Color::ToString({255, 128, 0}), "^#ff8000");
}

TEST(Color, StrippingKeepsWhatIsNoCode) {
    // "^^" is read as a pair that stands for one caret, so the 1 after it is plain text. Codes
    // with too few digits stay whole.
    EXPECT_EQ(Color::StripColors("a^^b^1c^*d^^1"), "a^bcd^1");
    EXPECT_EQ(Color::StripColors("^p^x12 ^#12345 \xE2\x82\xAC^"), "^p^x12 ^#12345 \xE2\x82\xAC^");
}

TEST(Md5, AgreesWithMd5sum) {
    Testing::TempDir dir;
    // MD5 works in blocks of 64 bytes and adds a marker byte and 8 bytes of length: 55 is the most
    // that still fits in one block, and 64 fills a block so that the padding needs another.
    for (size_t size : {0, 55, 64, 1000}) {
        std::string data(size, 'x');
        std::string expected = Testing::Shell("md5sum " + dir.Write("data", data)).substr(0, 32);
        EXPECT_EQ(Com_MD5Buffer(AsBytes(data)), Str::ToUpper(expected));
    }
    EXPECT_EQ(Com_BlockChecksum({}), 0xd98c1dd4u ^ 0x04b2008fu ^ 0x980980e9u ^ 0x7e42f8ecu);
}

} // namespace

/*
 * Tests the readers of untrusted or loosely formed text and bytes: the two tokenizers, the brace
 * skipper, info strings and ByteReader. COM_SkipBraces is held against a plain model that reads
 * one token at a time, first on chosen texts and then on random ones, so a change to how
 * COM_ParseExt cuts tokens also changes what skipping must do. The info string tests cover both
 * the string form and the map form, which have to agree on matching keys without regard to case.
 */
#include <random>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "common/errors.h"
#include "common/info_string.h"
#include "common/tokenizer.h"

namespace {

/// Every token of the text, each followed by a bar.
std::string Tokens(std::string_view text, auto parse, bool allowLineBreaks = true) {
    std::string tokens;
    for (TextCursor cursor(text);;) {
        std::string token(parse(cursor, allowLineBreaks));
        // The end shows only after a read that found nothing, so it is tested before the token is
        // added. An empty token alone does not mean the end: it can also stand for a line break or
        // a word that was too long.
        if (cursor.ended)
            return tokens;
        tokens += token + '|';
    }
}

TEST(Tokenizer, WordsEndAtBlanks) {
    for (auto [text, tokens] : {
             std::pair{"set a \"b c\" // d", "set|a|b c|"},
             {"a/*b x\"y /* c */ z", "a/*b|x\"y|z|"},
             {R"("say \"a"b\"" c)", R"(say "a"b"|c|)"},
             {"\"abc", "abc|"},
         })
        EXPECT_EQ(Tokens(text, COM_ParseExt), tokens);
    EXPECT_EQ(Tokens("a // b\n\n c /*\n*/ d", COM_ParseExt, false), "a||c|d|");
    EXPECT_EQ(Tokens(std::string(1024, 'a') + " b", COM_ParseExt), "|b|");
}

TEST(Tokenizer, ScriptsSplitIntoNamesNumbersAndOperators) {
    // A minus belongs to the number that follows it directly, but a plus does not. Slashes, dots,
    // colons and stars can be part of a name, so "a*=2" gives "a*", "=" and "2".
    for (auto [text, tokens] : {
             std::pair{"x+=-1.5e3;", "x|+=|-1.5e3|;|"},
             {"a.b/c:d /usr/x a*=2", "a.b/c:d|/usr/x|a*|=|2|"},
             {"-x .5 -.5 1.2.3 +5 - 1ex 2e", "-|x|.5|-.5|1.2.3|+|5|-|1ex|2e|"},
             {"a && b /*/ c */ {\"d e\"}/* f", "a|&&|b|{|d e|}|"},
         })
        EXPECT_EQ(Tokens(text, COM_ParseExt2), tokens);
    // An overlong token is cut to 1023 characters here and the rest is dropped, whereas
    // COM_ParseExt above gives an empty token in its place.
    EXPECT_EQ(Tokens(std::string(2000, 'a'), COM_ParseExt2), std::string(1023, 'a') + '|');
}

/// Where skipping ends: whether the braces balanced, the rest and whether the text ended, as tokens read one by one.
std::string SkippedByTokens(std::string_view text, int depth) {
    TextCursor cursor(text);
    // At least one token is read even at depth 0, so "x { a } b" stops right after the x. Depth 1
    // stands for an opening brace that was already read.
    do {
        const std::string token = COM_ParseExt(cursor, true);
        // The quotes are gone by now, so a quoted brace counts like a bare one. A brace stuck to a
        // word, as in "x}", does not count.
        depth += token == "{" ? 1 : token == "}" ? -1 : 0;
    } while (depth != 0 && !cursor.ended);
    return Str::Format("%d|%s|%d", depth == 0, cursor.rest, cursor.ended);
}

std::string Skipped(std::string_view text, int depth) {
    TextCursor cursor(text);
    const bool balanced = COM_SkipBraces(cursor, depth);
    return Str::Format("%d|%s|%d", balanced, cursor.rest, cursor.ended);
}

TEST(Tokenizer, SkippingBracesEndsWhereTokensReadOneByOneDo) {
    for (auto [text, depth] : {
             std::pair{"x { a } b", 0},
             {"{ a } b", 0},
             {"a { b", 1},
             {"{x { } } y", 0},
             {"{ a{ } x} }", 0},
             {"{ \"}\" } z", 0},
             {"{ \"a\"} } z", 0},
             {"{ \"a\"b} } z", 0},
             {"{ a\"} } z", 0},
             {"{ // }\n } z", 0},
             {"{ /* } */} z", 0},
             {"{ a/*}*/ } z", 0},
             {"{ /x} } z", 0},
             {"{ / } z", 0},
             {"{ \"\\\"}\\\"\" } z", 0},
             {"{ \"unended } ", 0},
             {"{ /* unended } ", 0},
             {"}", 1},
             {"", 1},
             {"  ", 0},
         }) {
        EXPECT_EQ(Skipped(text, depth), SkippedByTokens(text, depth)) << text;
    }
    // Texts made of the characters that matter, at random, some long enough to be searched a block at a time.
    std::minstd_rand random;
    constexpr std::string_view PIECES[] = {"{", "}", " ", "\n", "\"", "/", "*", "\\", "a"};
    // The generator keeps its default seed, so a failure comes back in every run with the same
    // text.
    for (int i = 0; i < 20000; i++) {
        std::string text;
        for (size_t length = random() % 64; text.size() < length;)
            text += PIECES[random() % std::size(PIECES)];
        const int depth = static_cast<int>(random() % 3);
        ASSERT_EQ(Skipped(text, depth), SkippedByTokens(text, depth)) << text << " at depth " << depth;
    }
}

TEST(InfoString, ASetMovesTheKeyToTheEndOrIsRefused) {
    // The old pair goes whatever the case of its key, and the new one takes the spelling given. An
    // empty value only removes; a semicolon, backslash or quote leaves the string as it was.
    for (auto [key, value, result] : {
             std::tuple{"A", "3", R"(\b\2\A\3)"},
             {"a", "", R"(\b\2)"},
             {"x;y", "1", R"(\a\1\b\2)"},
             {"a", "x\\y", R"(\a\1\b\2)"},
             {"a", "\"", R"(\a\1\b\2)"},
         }) {
        std::string info = R"(\a\1\b\2)";
        Info_SetValueForKey(info, key, value);
        EXPECT_EQ(info, result);
    }
    EXPECT_EQ(Info_ValueForKey(R"(name\Bob\rate\25000\loner)", "RATE"), "25000");
}

TEST(InfoString, AKeyThatTheEngineSetsReplacesItInEveryCase) {
    // A reader takes the first pair whose key matches in any case, so a sender's copies must all go.
    std::string info = R"(\IP\9.9.9.9\name\x\Ip\8.8.8.8\ip\7.7.7.7)";
    Info_SetValueForKey(info, "ip", "127.0.0.1");
    EXPECT_EQ(info, R"(\name\x\ip\127.0.0.1)");

    InfoMap map = InfoStringToMap(R"(\IP\9.9.9.9\name\x\iP\8.8.8.8\PubKey\k)");
    InfoMapSet(map, "ip", "127.0.0.1");
    InfoMapSet(map, "pubkey", "");
    EXPECT_EQ(InfoMapToString(map), R"(\ip\127.0.0.1\name\x)");
    EXPECT_EQ(Info_ValueForKey(InfoMapToString(map), "IP"), "127.0.0.1");
}

TEST(InfoString, APairThatNoLongerFitsIsLost) {
    // The string is 11 + 1009 = 1020 long. Six digits give 1020 - 6 + 9 = 1023, the longest
    // allowed; a seventh would give 1024, and by then the old pair has been taken out, so the key
    // is gone altogether.
    std::string info = R"(\k\123\pad\)" + std::string(1009, 'x');
    Info_SetValueForKey(info, "k", "123456");
    EXPECT_EQ(info.size(), 1023u);
    Info_SetValueForKey(info, "k", "1234567");
    EXPECT_EQ(Info_ValueForKey(info, "k"), "");

    info.resize(1024, 'x');
    EXPECT_THROW(Info_SetValueForKey(info, "k", "1"), Sys::DropErr);
    // The last argument allows a longer string, so the 1024 characters refused above are accepted.
    Info_SetValueForKey(info, "k", "1", true);
    EXPECT_EQ(Info_ValueForKey(info, "k"), "1");
}

TEST(InfoString, ConvertsAndPrints) {
    InfoMap map = InfoStringToMap(R"(\a\1\b\\c\3)");
    EXPECT_EQ(map, (InfoMap{{"a", "1"}, {"b", ""}, {"c", "3"}}));
    // A key with an empty value is held in the map but left out of the string.
    EXPECT_EQ(InfoMapToString(map), R"(\a\1\c\3)");

    testing::internal::CaptureStderr();
    Info_Print(R"(\name\Bob\loner)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "name                Bob\nloner               MISSING VALUE\n");
}

TEST(ByteReader, FailsForGoodAtTheFirstReadThatDoesNotFit) {
    ByteWriter writer;
    writer.Write(uint16_t{0x1234}, 1.5f);
    writer.WriteText("name", 8);

    ByteReader reader(writer.View());
    EXPECT_EQ(reader.Read<uint16_t>(), 0x1234);
    EXPECT_EQ(reader.Read<float>(), 1.5f);
    EXPECT_EQ(reader.ReadText(8), "name");
    EXPECT_TRUE(reader.Ok());
    // Four bytes times 2^62 wraps to 0 in 64 bits, so a size check that multiplies would let this
    // through. From here on the reader stays failed: the next read gives 0 although its bytes are
    // there.
    EXPECT_TRUE(reader.Seek(2).ReadArray<uint32_t>(uint64_t{1} << 62).empty());
    EXPECT_EQ(reader.Seek(0).Read<uint16_t>(), 0);
    EXPECT_FALSE(reader.Ok());
    EXPECT_FALSE(ByteReader(writer.View()).Seek(-4).Ok());
}

} // namespace

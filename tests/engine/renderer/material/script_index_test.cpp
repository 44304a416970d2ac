#include <gtest/gtest.h>

#include <array>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/renderer/material/script_index.h"

namespace {

using namespace std::string_view_literals;

/// What can change how a script tokenizes: comments where a token starts and within a word, quotes, backslashes,
/// zeros, operators, a number's exponent, braces alone and within words, and "table".
constexpr std::array PIECES = {
    "name"sv, "textures/a"sv, "Table"sv, "{"sv,  "}"sv,  " "sv,  "\n"sv,    "\t"sv, "//c\n"sv, "/*c*/"sv,
    "/*"sv,   "*/"sv,         "//"sv,    "/"sv,  "*"sv,  "\""sv, "\"q\""sv, "\\"sv, "\\/"sv,   "*\\"sv,
    "\0"sv,   "+"sv,          "a+b"sv,   "1e"sv, "-1"sv, "x{"sv, "}y"sv,    "{x"sv, "\"{\""sv, "$v"sv,
};

/// A row of definitions, each piece of which is now and then another piece.
std::string RandomScript(std::mt19937& random) {
    const auto piece = [&] { return PIECES[random() % PIECES.size()]; };
    const auto sometimes = [&](std::string_view usual) { return random() % 6 == 0 ? piece() : usual; };
    std::string text;
    for (int definitions = random() % 3 + 1; definitions > 0; definitions--) {
        for (std::string_view part :
             {sometimes("\n"), sometimes("name"), sometimes(" "), sometimes("{"), sometimes(" ")})
            text += part;
        for (int body = random() % 4; body > 0; body--)
            text.append(piece()).append(sometimes(" "));
        text += sometimes("}");
    }
    return text;
}

// The index judges most files on its way through them, where it reads them otherwise than the check does.
TEST(ScriptFile, IsRefusedExactlyWhereTheCheckFails) {
    std::mt19937 random(7);
    int wellFormed = 0;
    for (int n = 0; n < 100000; n++) {
        const std::string text = RandomScript(random);
        const bool expected = IsWellFormedScript(text);
        ASSERT_EQ(ScriptFile::Read(text).has_value(), expected) << '"' << text << '"';
        wellFormed += expected;
    }
    EXPECT_GT(wellFormed, 20000);
    EXPECT_LT(wellFormed, 80000);

    // A word too long to be a token.
    const std::string word(MAX_TOKEN_CHARS + 10, 'x');
    for (const std::string& text : {word + " }", word + " { }", "a { } " + word, "a { " + word + " }"})
        EXPECT_EQ(ScriptFile::Read(text).has_value(), IsWellFormedScript(text)) << text.substr(0, 20);
}

/// Reads a file in one pass and, where that can tell, in two: both judge it alike, and where it is well formed both
/// find the same definitions, and the same bodies under these names.
ScriptFile::Judgement ExpectReadAlike(const std::string& text, std::span<const std::string_view> names) {
    std::optional<ScriptFile> plain;
    const ScriptFile::Judgement judgement = ScriptFile::ReadPlain(text, plain);
    if (judgement == ScriptFile::Judgement::CANNOT_TELL)
        return judgement;
    std::optional<ScriptFile> any = ScriptFile::ReadAny(text);
    EXPECT_EQ(any.has_value(), judgement == ScriptFile::Judgement::WELL_FORMED);
    EXPECT_EQ(plain.has_value(), any.has_value());
    if (!plain || !any)
        return judgement;
    ScriptIndex onePass, twoPasses;
    onePass.Add(*std::move(plain));
    twoPasses.Add(*std::move(any));
    EXPECT_EQ(onePass.Definitions(), twoPasses.Definitions());
    for (const std::string_view name : names)
        EXPECT_EQ(onePass.FindBody(name), twoPasses.FindBody(name)) << name;
    return judgement;
}

// Most files are read in one pass, which finds the same names with the same bodies as the two passes.
TEST(ScriptFile, ReadsInOnePassAsInTwo) {
    using enum ScriptFile::Judgement;
    std::mt19937 random(11);
    std::array<int, 3> judgements{};
    for (int n = 0; n < 100000; n++) {
        const std::string text = RandomScript(random);
        judgements[static_cast<int>(ExpectReadAlike(text, PIECES))]++;
        ASSERT_FALSE(HasFailure()) << '"' << text << '"';
    }
    // Each way is taken often.
    for (const int count : judgements)
        EXPECT_GT(count, 5000);

    // Words as long as a token can be, and one longer: as a name, which the tokenizer would cut, the one pass leaves
    // that to the two.
    for (const size_t length : {MAX_TOKEN_CHARS - 1, MAX_TOKEN_CHARS}) {
        SCOPED_TRACE(length);
        const std::string word(length, 'x');
        const std::array<std::string_view, 2> names = {word, "a"};
        const ScriptFile::Judgement asName = length < MAX_TOKEN_CHARS ? WELL_FORMED : CANNOT_TELL;
        for (const auto& [text, judgement] : {std::pair{word + " { }", asName},
                                              {"a { } " + word + " { }", asName},
                                              {"a { " + word + " }", WELL_FORMED}})
            EXPECT_EQ(ExpectReadAlike(text, names), judgement) << text.substr(0, 8);
    }
}

TEST(ScriptFile, EndsAtAZeroAndReadsBackslashesAsSlashes) {
    for (auto [text, name, found] : {
             std::tuple{"/* *\\ a { } */ b { }"sv, "a"sv, true}, // The comment ends sooner.
             {"a { \\/ } c { }"sv, "c"sv, false},                // A comment starts.
             {"a { } /* \0 */ b { }"sv, "b"sv, false},
             {"a { } // x\0\n b { }"sv, "b"sv, false},
             {"a { } \0 b { }"sv, "a"sv, true},
             {"a { } \0 b { }"sv, "b"sv, false},
             {"a { } \"q\" { /* } */ }"sv, "q"sv, true},
         }) {
        std::optional<ScriptFile> file = ScriptFile::Read(std::string(text));
        ASSERT_TRUE(file.has_value()) << text;
        ScriptIndex index;
        index.Add(*std::move(file));
        EXPECT_EQ(index.FindBody(name).has_value(), found) << text << " " << name;
    }
}

} // namespace

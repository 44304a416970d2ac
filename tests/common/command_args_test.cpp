/*
 * Fixes how command text is cut into commands, split into words, and quoted so that it can be
 * split again. SplitCommand only finds where a command ends and leaves quotes, escapes and
 * comments in place; Args then resolves them. Escape and Cmd_QuoteString go the other way by
 * different rules, and Cmd_DequoteString gives text for display-like use without quotes.
 */
#include "common/command_args.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

TEST(CommandArgs, SplitsOnBlanksQuotesEscapesAndComments) {
    const std::pair<const char*, Words> cases[] = {
        {"", {}},
        {" \t\r\n", {}},
        {"// a", {}},
        {"/* a", {}},
        {"/*/ a", {}},
        {"/**/a", {"a"}},
        {"a/* b */c", {"a", "c"}},
        {"go grv://host x", {"go", "grv:"}},
        {R"(a "b // c" d)", {"a", "b // c", "d"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"(a "")", {"a", ""}},
        {R"(")", {""}},
        {R"(a "b c)", {"a", "b c"}},
        {R"(\)", {"\\"}},
        {R"(a\ b \" "\"\)", {"a b", "\"", "\"\\"}},
        {R"(a\//b)", {"a//b"}},
        {"a\fb;c é", {"a\fb;c", "é"}},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(Cmd::Args(text).ArgVector(), words) << text;
}

TEST(CommandArgs, JoinsFromAnIndex) {
    const Cmd::Args args(R"(say "" "a b" $c)");
    EXPECT_EQ(args.ConcatArgs(1), " a b $c");
    EXPECT_EQ(args.EscapedArgs(1), R"("" "a b" \$c)");
    EXPECT_EQ(args.ConcatArgs(4) + args.EscapedArgs(9) + args.Argv(-1) + args.Argv(4), "");
}

TEST(CommandArgs, CutsTextIntoCommands) {
    const std::pair<const char*, Words> cases[] = {
        {"a;b\nc", {"a", "b", "c"}},
        {"a;", {"a"}},
        {R"(a\;)", {R"(a\;)"}},
        {R"(a ";" b;c)", {R"(a ";" b)", "c"}},
        {R"(a \";b)", {R"(a \")", "b"}},
        {"a \"b\nc;d", {"a \"b", "c", "d"}},
        {"a // b; /* c\nd", {"a // b; /* c", "d"}},
        {"a // b\\\nc", {"a // b\\\nc"}},
        {"a /* ;\n\" */;b", {"a /* ;\n\" */", "b"}},
        {"a \"/*\";b", {"a \"/*\"", "b"}},
        {"a /*/;", {"a /*/;"}},
    };
    for (const auto& [whole, expected] : cases) {
        Words commands;
        // SplitCommand moves the view past the command and its separator, so the loop ends when
        // nothing is left, and "a;" gives no empty second command.
        for (std::string_view text = whole; !text.empty();)
            commands.emplace_back(Cmd::SplitCommand(text));
        EXPECT_EQ(commands, expected) << whole;
    }
}

TEST(CommandArgs, TheTwoQuotingRulesDiffer) {
    const struct {
        const char *text, *escaped, *quoted;
    } cases[] = {
        {"", R"("")", R"("")"},
        {"a/bé", "a/bé", "a/bé"},
        {"a b", R"("a b")", R"("a b")"},
        {"a;b", R"("a;b")", R"("a;b")"},
        {R"($"\)", R"(\$\"\\)", R"("\$\"\\")"},
        {"a///*", R"("a///*")", R"("a\/\/\/\*")"},
        {"a\fb", "a\fb", "\"a\fb\""},
        {"a\nquit", "a", "\"a\nquit\""},
        {"\nquit", R"("")", "\"\nquit\""},
    };
    // A line break shows the difference best: Escape cuts the text there, while Cmd_QuoteString
    // keeps it inside the quotes.
    for (const auto& [text, escaped, quoted] : cases) {
        EXPECT_EQ(Cmd::Escape(text), escaped);
        EXPECT_EQ(Cmd_QuoteString(text), quoted);
    }
}

TEST(CommandArgs, QuotingCutsLongTextBetweenEscapes) {
    EXPECT_EQ(Cmd_QuoteString(std::string(9000, ' ')), '"' + std::string(8189, ' ') + '"');
    // The limit is 8189 characters between the quotes. An escaped quote takes two, so 4094 fit and
    // the odd character stays unused; half an escape would be a backslash that swallows the
    // closing quote.
    EXPECT_EQ(Cmd::Args(Cmd_QuoteString(std::string(9000, '"'))).ArgVector(), Words{std::string(4094, '"')});
}

TEST(CommandArgs, DequotesToPlainText) {
    const std::pair<const char*, const char*> cases[] = {
        {" /* a */ ", ""},
        {R"(say  "a  b" \"c\" // d)", R"(say a  b "c")"},
        {"grv://host / é", "grv://host / é"},
        {"\"a\\\nb c", "ab c"},
        {"a\\\nb\\", "a b"},
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(Cmd_DequoteString(text), plain) << text;
}

} // namespace

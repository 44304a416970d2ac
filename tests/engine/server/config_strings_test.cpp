/*
 * Checks how a config string becomes one cs command or a series of bcs0, bcs1 and bcs2 commands
 * for its first, middle and last pieces, with quotes and backslashes escaped.
 */
#include <gmock/gmock.h>

#include "engine/server/messages.h"

using testing::ElementsAre;

TEST(ConfigStringCommands, SplitLongTextsWithoutBreakingAnEscape) {
    EXPECT_THAT(SV_ConfigStringCommands(5, ""), ElementsAre("cs 5 \"\""));
    EXPECT_THAT(SV_ConfigStringCommands(5, std::string(990, 'a')),
                ElementsAre("cs 5 \"" + std::string(990, 'a') + "\""));
    EXPECT_THAT(SV_ConfigStringCommands(5, std::string(991, 'a')),
                ElementsAre("bcs0 5 \"" + std::string(990, 'a') + "\"", "bcs2 5 \"a\""));

    // 2400 characters make pieces of 990, 990 and 420.
    const auto pieces = SV_ConfigStringCommands(7, std::string(2400, 'x'));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_THAT(pieces[1], testing::StartsWith("bcs1 7 \""));

    // An escaped quote takes two characters, and is never split.
    auto escapedQuotes = [](int count) {
        std::string text;
        for (int i = 0; i < count; i++)
            text += "\\\"";
        return text;
    };
    // The escaped length counts: 600 quotes become 1200 characters, and 495 pairs fill 990.
    EXPECT_THAT(SV_ConfigStringCommands(1, std::string(600, '"')),
                ElementsAre("bcs0 1 \"" + escapedQuotes(495) + "\"", "bcs2 1 \"" + escapedQuotes(105) + "\""));
    // An escape starting after 989 characters stays whole, so this piece reaches 991.
    EXPECT_THAT(SV_ConfigStringCommands(1, std::string(989, 'a') + "\\b"),
                ElementsAre("bcs0 1 \"" + std::string(989, 'a') + "\\\\\"", "bcs2 1 \"b\""));
}

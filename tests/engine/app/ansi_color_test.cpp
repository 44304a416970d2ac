/*
 * Checks ColorCodesToAnsi, which swaps caret colour codes for terminal escapes, first code by code
 * and then in running text.
 */
#include "engine/app/ansi_color.h"

#include <gtest/gtest.h>

TEST(AnsiColor, PicksTheNearestOfSixteen) {
    for (auto [code, escape] : {
             std::pair{"^#ff0000", "31;22"},
             {"^#ffff00", "33;22"},
             {"^#00ff00", "32;22"},
             {"^#00ffff", "36;22"},
             {"^#0000ff", "34;22"},
             {"^#ff00ff", "35;22"},
             {"^#ff0020", "31;22"},
             {"^#8080ff", "34;1"},
             {"^#ffffff", "37;1"},
             {"^#999999", "37;22"},
             {"^#808080", "30;1"},
             {"^#202020", "30;22"},
             {"^#ffcccc", "37;1"},
             {"^#404048", "30;22"},
             {"^*", "0"},
         })
        EXPECT_EQ(ColorCodesToAnsi(code), std::string("\033[") + escape + 'm') << code;
    // A doubled caret stands for one plain caret, and the colour escape goes before the line
    // break, not after it.
    EXPECT_EQ(ColorCodesToAnsi("a^^1é\nb"), "a^1é\033[0;49;37m\nb");
}

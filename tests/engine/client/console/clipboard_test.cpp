/*
 * Feeds raw clipboard text through CL_CleanClipboardText: tabs and line breaks become blanks,
 * malformed or unprintable sequences vanish, and the result holds at most 1023 bytes.
 */
#include <gtest/gtest.h>

#include "engine/client/screen.h"

namespace {

TEST(Clipboard, KeepsOnlyWellFormedPrintableText) {
    const struct {
        std::string text;
        // In the last row a two-byte character would end at byte 1024, so it is dropped whole, not
        // split.
        std::string line;
    } cases[] = {
        {"a\tb\nc\xEF\xBB\xBF", "a b c"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xC0\x80x", "x"},
        {"\xE0\x80\xAFx", "x"},
        {"\xED\xA0\x80x", "x"},
        {"\xC2\x85x", "x"},
        {"\xEF\xBF\xBEx", "x"},
        {"\xF4\x90\x80\x80x", "x"},
        {"\xC3x", "x"},
        {"x\x7F", "x "},
        {"x\xE2\x82", "x"},
        {std::string(2000, 'a'), std::string(1023, 'a')},
        {std::string(1022, 'a') + "\xC3\xA9", std::string(1022, 'a')},
    };
    for (const auto& [text, line] : cases)
        EXPECT_EQ(CL_CleanClipboardText(text), line) << text;
}

} // namespace

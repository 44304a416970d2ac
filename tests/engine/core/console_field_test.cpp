/*
 * Drives the console's input line as a user would: typing, moving, running, browsing the history
 * and completing. Tests write a line with a bar at the cursor and compare it with the field shown
 * the same way. Commands that the field runs go into the global buffer, which Run then empties to
 * get their output. The history is global too, so the fixture empties it before each test.
 */
#include "engine/core/console_field.h"

#include <gmock/gmock.h>

#include "common/utf8.h"
#include "engine/core/command.h"
#include "engine/core/console_history.h"
#include "support/core/log_capture.h"

using namespace Testing;

namespace {

struct ConsoleField : testing::Test {
    ConsoleField() { Console::History::Load(""); }

    /// A bar marks the cursor, here and in Shown.
    void Type(std::string_view text) {
        // Decoded first, so that the bar's position counts characters and not bytes.
        std::u32string line = Str::UTF8To32(text);
        // Without a bar this is npos, which SetCursor limits to the end of the text.
        const size_t cursor = line.find('|');
        std::erase(line, '|');
        // The text goes in before the cursor, which is limited to the length of the text.
        field.SetText(line);
        field.SetCursor(cursor);
    }
    std::string Shown() const { return Str::UTF32To8(std::u32string(field.Text()).insert(field.Cursor(), U"|")); }

    std::string Run(std::string_view line, std::string_view defaultCommand = "") {
        Type(line);
        field.RunCommand(defaultCommand);
        // Running the field only queues the command; an empty line executes what waits and returns
        // the output.
        return RunCommands("");
    }

    Console::Field field;
};

} // namespace

TEST_F(ConsoleField, EditsAtTheCursor) {
    Type("ab|cd");
    field.AddChar(U'é');
    field.CursorRight();
    field.DeletePrev();
    EXPECT_EQ(Shown(), "abé|d");
    field.DeleteNext(INT32_MAX);
    field.CursorLeft();
    // Deleting more than there is stops at the line's start, and the move left after it stays at
    // 0.
    field.DeletePrev(100);
    field.CursorLeft();
    EXPECT_EQ(Shown(), "|é");
}

TEST_F(ConsoleField, TheViewFollowsTheCursor) {
    field.SetWidth(20);
    Type(std::string(100, 'x'));
    // The cursor is at 100, and the view starts at 96. Going to 95 leaves the view on its left, so
    // it moves back to 80 and the cursor stands 15 columns in.
    EXPECT_EQ(field.Scroll(), 96u);
    field.SetCursor(95);
    EXPECT_EQ(field.Scroll(), 80u);

    for (const int width : {20, 3, 1, -5}) {
        field.SetWidth(width);
        for (const size_t cursor : {100, 99, 30, 0, 61}) {
            field.SetCursor(cursor);
            // The subtraction is unsigned: a view that starts beyond the cursor wraps to a huge
            // number and fails as well, so one check covers both sides.
            EXPECT_THAT(cursor - field.Scroll(), testing::Le(field.Width())) << width << ' ' << cursor;
        }
    }
}

TEST_F(ConsoleField, RunsCommandsAndHandsPlainTextToTheDefaultOne) {
    RunCommands("set x 1");
    EXPECT_EQ(Run("echo $x$"), "1 ");
    EXPECT_EQ(Run("\\echo $x$", "echo said"), "1 ");
    // With a default command, text without a leading slash or backslash is passed on as it stands:
    // not expanded, not split and with its quotes.
    EXPECT_EQ(Run("$x$; \"echo\"", "echo said"), "said $x$; \"echo\" ");
    EXPECT_EQ(Run("", "echo said"), "");
    EXPECT_EQ(Shown(), "|");
}

TEST_F(ConsoleField, BrowsesTheHistoryAndComesBackToTheDraft) {
    // The last line lacks its line break and is left out, so "old" is the only entry loaded. The
    // two equal runs below add just one more.
    Console::History::Load("old\nunterminated");
    Run("/echo");
    Run("/echo");
    Type("draft");
    // Going up stops at the oldest entry. Going down comes back to the draft, and once more gives
    // an empty line.
    for (auto [up, shown] : {std::pair{true, "/echo|"},
                             {true, "old|"},
                             {true, "old|"},
                             {false, "/echo|"},
                             {false, "draft|"},
                             {false, "|"}}) {
        up ? field.HistoryPrev() : field.HistoryNext();
        EXPECT_EQ(Shown(), shown);
    }
}

TEST_F(ConsoleField, SavesTheNewestLines) {
    // Static, because the hook's lambda captures nothing.
    static std::string saved;
    Console::History::SetSaveHook([](std::string_view text) { saved = text; });
    for (int i = 0; i < 600; i++)
        Run("echo " + std::to_string(i));
    Console::History::SetSaveHook(nullptr);
    // Of 600 lines the last 512 are kept, from 88 to 599.
    EXPECT_THAT(saved, testing::AllOf(testing::StartsWith("echo 88\n"), testing::EndsWith("\necho 599\n")));
}

TEST_F(ConsoleField, CompletesTheArgumentBeforeTheCursor) {
    // The command has no function, as it is only completed and never run.
    const Cmd::FunctionCmd pick("pick", Cmd::FLAG_NONE, "", nullptr,
                                [](int, const Cmd::Args&, std::string_view prefix) {
                                    Cmd::CompletionResult result;
                                    Cmd::AddToCompletion(result, prefix,
                                                         {{"Mango", "sweet"},
                                                          {"mandarin", "sour"},
                                                          {"dir/", ""},
                                                          {"éclair", ""},
                                                          {"éclair", ""},
                                                          {"aé", ""},
                                                          {"aè", ""}});
                                    return result;
                                });
    // A single match gets a space after it, unless one follows already or it ends in a slash;
    // equal candidates count as one. "aé" and "aè" share the first byte of their last letter, so
    // the common part has to stop at "a" and not within a character.
    for (auto [typed, completed] : {
             std::pair{"|", "/|"},
             {"pic|", "/pick |"},
             {"|/pic", "|/pic"},
             {"\\echo; pic| x", "\\echo; pick| x"},
             {"pic;|", "/pic;|"},
             {"pick d|", "/pick dir/|"},
             {"pick é|", "/pick éclair |"},
             {"pick a|", "/pick a|"},
             {"pick z|", "/pick z|"},
             {"pick |", "/pick |"},
         }) {
        Type(typed);
        field.AutoComplete();
        EXPECT_EQ(Shown(), completed);
    }

    LogCapture log;
    Type("pick m");
    field.AutoComplete();
    // With several matches the common part is found without regard to case and written as in the
    // first one, "Man". The names are padded to the longest.
    EXPECT_EQ(log.Text(), "^3-> ^*/pick Man\n   Mango    sweet\n   mandarin sour");
}

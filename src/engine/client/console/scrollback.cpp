#include <algorithm>
#include <utility>

#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/console/cvars.h"

namespace {

using Color::Token;
using Color::TokenIterator;

constexpr int WIDTH_WITHOUT_WINDOW = 78;
/// The input line leaves this much of a console line beside the prompt: the clock and a little room.
constexpr int INPUT_LINE_RESERVE = 9;

/// The characters that a reader sees, escaped carets included.
int CountVisible(std::string_view text) {
    int count = 0;
    for (const Token& token : TokenIterator(text))
        count += token.kind != Token::Kind::COLOR;
    return count;
}

/// Splits each line where it grows past `width` visible characters; a piece begins with the last colour code before it.
std::vector<std::string> Rewrap(const std::vector<std::string>& old, int width) {
    std::vector<std::string> lines;
    lines.reserve(old.size());
    for (const std::string& line : old) {
        std::string current;
        std::string_view colorCode;
        int count = 0;
        for (const Token& token : TokenIterator(line)) {
            if (token.kind == Token::Kind::COLOR) {
                colorCode = token.text;
                current += token.text;
                continue;
            }
            if (count == width) {
                lines.push_back(std::move(current));
                current = colorCode;
                count = 0;
            }
            current += token.text;
            count++;
        }
        lines.push_back(std::move(current));
    }
    return lines;
}

void FitInputLine() {
    if (!Cvar_FindVar("con_prompt"))
        return;
    g_console_field_width = consoleState.lineWidth - INPUT_LINE_RESERVE - CountVisible(con_prompt->text);
    g_consoleField.SetWidth(std::max(1, g_console_field_width));
}

bool IsBlank(std::string_view text) {
    return text == "\t" || text == "\n" || text == "\r" || text == " ";
}

/// The visible characters from the start of `text` up to the first blank.
int WordLength(std::string_view text) {
    int count = 0;
    for (const Token& token : TokenIterator(text)) {
        if (token.kind == Token::Kind::CHARACTER && IsBlank(token.text))
            break;
        count += token.kind != Token::Kind::COLOR;
    }
    return count;
}

/// Starts a new last line, and lets the scroll line follow it as `con_scrollLock` says.
void StartLine(std::string_view colorCode) {
    console_t& con = consoleState;
    const int lock = con_scrollLock->intValue;
    const bool follow = lock <= 0 || (lock <= 2 && con.scrollLineIndex == con.LastLineIndex());
    con.lines.emplace_back(colorCode);
    if (follow)
        con.scrollLineIndex = con.LastLineIndex();
}

} // namespace

bool Con_CheckResize() {
    console_t& con = consoleState;
    const int windowWidth = cls.glconfig.windowWidth;
    const float room = static_cast<float>(windowWidth - 2 * (con.padding.sides + con.margin.sides));
    const int width = windowWidth == 0 ? 0 : static_cast<int>(room / static_cast<float>(Con_CharWidth()));

    bool fits = true;
    if (width < 1) {
        con.lineWidth = WIDTH_WITHOUT_WINDOW;
        con.lines.clear();
        con.scrollLineIndex = 0;
        con.scrollPosition = 0;
        fits = false;
    } else if (width != con.lineWidth) {
        const int oldWidth = con.lineWidth;
        con.lineWidth = width;
        if (oldWidth < 1 || con.lines.empty())
            con.lines.clear();
        else
            con.lines = Rewrap(con.lines, width);
        con.scrollLineIndex = con.LastLineIndex();
        con.scrollPosition = static_cast<float>(con.scrollLineIndex);
    }
    FitInputLine();
    return fits;
}

void Con_AddLine(std::string_view text) {
    console_t& con = consoleState;
    const size_t width = std::max(con.lineWidth, 1);
    std::string_view colorCode;
    int pendingWord = 0;
    // A full line is left only once something follows, so that no empty line trails a message that fills its last.
    bool full = false;
    auto line = [&]() -> std::string& {
        if (std::exchange(full, false))
            StartLine(colorCode);
        return con.lines.back();
    };

    StartLine(colorCode);
    TokenIterator tokens(text);
    for (std::string_view rest = text; (*tokens).kind != Token::Kind::END; ++tokens) {
        const Token& token = *tokens;
        rest = rest.substr(token.text.data() - rest.data());
        if (token.kind == Token::Kind::COLOR) {
            line() += token.text;
            colorCode = token.text;
            continue;
        }
        if (token.text == "\n") {
            colorCode = {};
            full = false;
            pendingWord = 0;
            StartLine(colorCode);
            continue;
        }
        if (pendingWord <= 0) {
            pendingWord = WordLength(rest);
            // A word as long as a whole line starts where it is, rather than after an empty line.
            const size_t used = line().size();
            if (used + pendingWord >= width && used > colorCode.size())
                StartLine(colorCode);
        }
        line() += token.text;
        pendingWord--;
        full = con.lines.back().size() >= width;
    }
}

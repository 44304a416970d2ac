/*
 * Splits command text into commands and arguments, and quotes arguments for the way back. The
 * helpers take a view by reference and eat it from the front, so their callers loop until it is
 * empty. SplitCommand cuts one command off a buffer, Args splits a command into arguments, and
 * Cmd::Escape quotes for that reader. Cmd_QuoteString and Cmd_DequoteString follow rules of their
 * own, in which every control byte counts as a blank.
 */
#include "common/command_args.h"

#include <algorithm>

#include "common/errors.h"

namespace {

// With the two quotes around it, the result has at most 8191 bytes.
constexpr size_t MAX_QUOTED_BODY = 8189;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsControlOrBlank(char c) {
    // Without the cast, the bytes of non-ASCII characters would be negative where char is signed,
    // and count as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

bool NeedsBackslash(char c) {
    return c == '"' || c == '$' || c == '\\';
}

bool StartsComment(std::string_view text) {
    return text.starts_with("//") || text.starts_with("/*");
}

// The text must not be empty.
char TakeByte(std::string_view& text) {
    const char c = text.front();
    text.remove_prefix(1);
    return c;
}

/// Takes a byte, or the one that it escapes.
char TakeEscapedByte(std::string_view& text) {
    const char c = TakeByte(text);
    // A backslash with nothing after it stands for itself.
    return c == '\\' && !text.empty() ? TakeByte(text) : c;
}

/// The length of the block comment that `text` begins with. An open one runs to the end.
size_t BlockCommentLength(std::string_view text) {
    const size_t close = text.find("*/", 2);
    return close == text.npos ? text.size() : close + 2;
}

/// Skips blanks and comments, and says whether there were any.
bool SkipSeparators(std::string_view& text, bool (*isBlank)(char)) {
    const size_t before = text.size();
    while (!text.empty()) {
        if (isBlank(text.front()))
            text.remove_prefix(1);
        else if (text.starts_with("//"))
            text = {};
        else if (text.starts_with("/*"))
            text.remove_prefix(BlockCommentLength(text));
        else
            break;
    }
    return text.size() != before;
}

// Expects text to begin with an argument, not a separator. It also eats the separators behind the
// argument, so the next call starts right and trailing blanks add no empty argument. The text a"b
// c"d e gives "ab cd", then "e".
std::string TakeArgument(std::string_view& text) {
    std::string argument;
    bool quoted = false;
    // The test for quotes comes first because SkipSeparators consumes what it finds, and blanks
    // and comments inside quotes belong to the argument.
    while (!text.empty() && (quoted || !SkipSeparators(text, IsBlank))) {
        if (text.front() == '"') {
            quoted = !quoted;
            text.remove_prefix(1);
        } else {
            argument += TakeEscapedByte(text);
        }
    }
    return argument;
}

/// Unlike TakeArgument, this knows no comments inside a word and lets no control byte be escaped.
void DequoteArgument(std::string_view& text, std::string& out) {
    bool quoted = false;
    while (!text.empty() && (quoted || !IsControlOrBlank(text.front()))) {
        const char c = TakeByte(text);
        if (c == '"') {
            quoted = !quoted;
        } else if (c != '\\') {
            out += c;
        } else if (text.empty()) {
            // A backslash at the very end is dropped, where TakeEscapedByte would keep it.
            return;
        } else if (const char escaped = TakeByte(text); static_cast<unsigned char>(escaped) >= ' ') {
            out += escaped;
        } else if (quoted) {
            // A backslash before a control byte drops both and closes the quotes, while the word
            // goes on. Outside quotes the same pair ends the word.
            quoted = false;
        } else {
            return;
        }
    }
}

template <typename Transform>
std::string Join(const Cmd::Args& args, int start, Transform transform) {
    std::string joined;
    start = std::max(start, 0);
    for (int i = start; i < args.Argc(); i++) {
        if (i > start)
            joined += ' ';
        joined += transform(args.Argv(i));
    }
    return joined;
}

} // namespace

namespace Cmd {

Args::Args(std::string_view text) {
    // A leading separator would otherwise end the first argument at once and leave it empty.
    SkipSeparators(text, IsBlank);
    while (!text.empty())
        args_.push_back(TakeArgument(text));
}

const std::string& Args::Argv(int index) const {
    // Static, because a reference to it is returned.
    static const std::string missing;
    return index >= 0 && index < Argc() ? args_[static_cast<size_t>(index)] : missing;
}

std::string Args::EscapedArgs(int start) const {
    return Join(*this, start, Escape);
}

std::string Args::ConcatArgs(int start) const {
    return Join(*this, start, [](std::string_view argument) { return argument; });
}

std::string_view SplitCommand(std::string_view& text) {
    const std::string_view whole = text;
    bool quoted = false;
    bool inLineComment = false;
    while (!text.empty()) {
        // Skipped whole, so that a semicolon, quote or newline in a block comment has no effect.
        if (!quoted && !inLineComment && text.starts_with("/*")) {
            text.remove_prefix(BlockCommentLength(text));
            continue;
        }
        if (!quoted && text.starts_with("//"))
            inLineComment = true;

        const char c = text.front();
        // Eats an escaped byte together with its backslash, while c stays the backslash. So an
        // escaped quote or semicolon neither toggles the quotes nor ends the command.
        TakeEscapedByte(text);
        // A newline ends the command even inside quotes, so an open quote cannot swallow the next
        // line. For "a;b", one byte is left after the semicolon, and 3 - 1 - 1 = 1 byte is
        // returned.
        if (c == '"')
            quoted = !quoted;
        else if (c == '\n' || (c == ';' && !quoted && !inLineComment))
            return whole.substr(0, whole.size() - text.size() - 1);
    }
    return whole;
}

std::string Escape(std::string_view text) {
    if (const size_t newline = text.find('\n'); newline != text.npos) {
        Sys::Warn("Truncating command with newline");
        text = text.substr(0, newline);
    }

    std::string escaped;
    // Without quotes, an empty argument would vanish when the text is split again.
    bool needsQuotes = text.empty();
    while (!text.empty()) {
        // Tested at each position, since TakeArgument finds comments in the middle of a word too.
        // Quotes alone are enough to hide them from it.
        needsQuotes |= text.front() == ';' || IsBlank(text.front()) || StartsComment(text);
        if (NeedsBackslash(text.front()))
            escaped += '\\';
        escaped += TakeByte(text);
    }
    return needsQuotes ? '"' + escaped + '"' : escaped;
}

} // namespace Cmd

std::string Cmd_QuoteString(std::string_view text) {
    std::string body;
    bool needsQuotes = text.empty();
    bool endsCommentStart = false;
    while (!text.empty() && body.size() < MAX_QUOTED_BODY) {
        // Both bytes of a comment opening get a backslash: a//b becomes "a\/\/b" with the quotes.
        // endsCommentStart carries this to the second byte, which therefore cannot begin another
        // pair.
        const bool beginsCommentStart = !endsCommentStart && StartsComment(text);
        const char c = TakeByte(text);
        const bool escape = endsCommentStart || beginsCommentStart || NeedsBackslash(c);
        endsCommentStart = beginsCommentStart;
        needsQuotes |= escape || c == ';' || IsControlOrBlank(c);

        // A backslash and its byte go in together or not at all. At 8188 bytes the loop still
        // runs, but the pair would make 8190.
        if (escape && body.size() + 2 > MAX_QUOTED_BODY)
            break;
        if (escape)
            body += '\\';
        body += c;
    }
    return needsQuotes ? '"' + body + '"' : body;
}

std::string Cmd_DequoteString(std::string_view text) {
    std::string plain;
    // Once separators are skipped, DequoteArgument takes at least one byte, so the loop always
    // advances.
    for (SkipSeparators(text, IsControlOrBlank); !text.empty(); SkipSeparators(text, IsControlOrBlank)) {
        DequoteArgument(text, plain);
        plain += ' ';
    }
    // Removes the blank after the last argument. Text of nothing but separators leaves nothing to
    // remove.
    if (!plain.empty())
        plain.pop_back();
    return plain;
}

#pragma once

#include <string>
#include <string_view>

#include "common/text.h"

/// A token is shorter than this.
inline constexpr size_t MAX_TOKEN_CHARS = 1024;

/// A place in a text that is being tokenized. Copy it to look ahead.
struct TextCursor {
    TextCursor() = default;
    /// The text ends at its first zero byte, and must outlive the cursor.
    explicit TextCursor(std::string_view text) : rest(Str::UpToNul(text)), ended(false) {}

    /// Moves past the next line break.
    void SkipRestOfLine() { Str::TakeUntil(rest, '\n'); }

    std::string_view rest;
    /// Set once a tokenizer has found no further token. It tells the empty token at the end of the text from that at
    /// the end of a line.
    bool ended = true;
};

// Both tokenizers skip blanks and comments. Without `allowLineBreaks`, a line break before the next token gives the
// empty token and leaves the cursor on the next line that holds anything.

/// The next quoted string or run of non-blank characters. A run that is too long gives the empty token.
std::string COM_ParseExt(TextCursor& cursor, bool allowLineBreaks);

/// As COM_ParseExt, but a word is a view into the text, and a quoted string is put in `quoted` and viewed there.
std::string_view COM_ParseWord(TextCursor& cursor, bool allowLineBreaks, std::string& quoted);

/// The next quoted string, number, name or operator, as a view into the text. One that is too long is cut.
std::string_view COM_ParseExt2(TextCursor& cursor, bool allowLineBreaks);

/// The length of the token that COM_ParseExt2 takes from a text that starts with one other than a quoted string.
size_t COM_TokenLength(std::string_view text);

/// Reads tokens as COM_ParseExt does across line breaks until the braces balance: "{" adds one to `depth` and "}"
/// takes one away. At least one token is read. False if the text ends first.
bool COM_SkipBraces(TextCursor& cursor, int depth);

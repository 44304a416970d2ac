#include "common/tokenizer.h"

#include <algorithm>

namespace {

constexpr std::string_view ESCAPED_QUOTE = "\\\"";
constexpr std::string_view OPERATORS[] = {"+=", "-=", "&=", "|=", "++", "--", "&&", "||", "<=", ">=", "==", "!="};

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool StartsName(char c) {
    return Str::IsAlpha(c) || c == '$' || c == '*' || c == '/' || c == '\\' || c == '_';
}

bool ContinuesName(char c) {
    return StartsName(c) || Str::IsDigit(c) || c == '-' || c == '.' || c == ':' || c == '@';
}

using Str::EndOfRun;
using Str::Take;

/// Moves to the start of the next token, if there is one to take.
bool FindToken(TextCursor& cursor, bool allowLineBreaks) {
    std::string_view& text = cursor.rest;
    while (true) {
        std::string_view blanks = Take(text, EndOfRun(text, 0, IsBlank));
        if (text.empty()) {
            cursor.ended = true;
            return false;
        }
        if (!allowLineBreaks && blanks.find('\n') != std::string_view::npos)
            return false;
        if (!Str::TakeComment(text))
            return true;
    }
}

/// Between two escaped quotes, a bare one does not end the string.
std::string TakeWordString(std::string_view& text) {
    std::string token;
    bool nested = false;
    Take(text, 1);
    while (!text.empty()) {
        bool escaped = text.starts_with(ESCAPED_QUOTE);
        char c = Take(text, escaped ? 2 : 1).back();
        if (escaped)
            nested = !nested;
        else if (c == '"' && !nested)
            break;
        if (token.size() < MAX_TOKEN_CHARS - 1)
            token += c;
    }
    return token;
}

/// An escaped quote does not end the string, and stays as it is written.
std::string_view TakeScriptString(std::string_view& text) {
    Take(text, 1);
    size_t end = 0;
    while (end < text.size() && text[end] != '"')
        end += text.substr(end).starts_with(ESCAPED_QUOTE) ? 2 : 1;
    std::string_view token = Take(text, end);
    Take(text, 1);
    return token;
}

/// The length of the number at the start of the text, or 0.
size_t NumberLength(std::string_view text) {
    auto is = [text](size_t at, std::string_view set) { return at < text.size() && set.find(text[at]) != set.npos; };

    size_t at = text[0] == '-';
    at += at < text.size() && text[at] == '.';
    if (at == text.size() || !Str::IsDigit(text[at]))
        return 0;

    at = EndOfRun(text, at, [](char c) { return Str::IsDigit(c) || c == '.'; });
    if (!is(at, "eE"))
        return at;
    at += is(at + 1, "+-") ? 2 : 1;
    // The first character of the exponent is taken whatever it is.
    return EndOfRun(text, std::min(at + 1, text.size()), Str::IsDigit);
}

size_t TokenLength(std::string_view text) {
    if (StartsName(text[0]))
        return EndOfRun(text, 1, ContinuesName);
    if (size_t length = NumberLength(text))
        return length;
    return std::count(std::begin(OPERATORS), std::end(OPERATORS), text.substr(0, 2)) ? 2 : 1;
}

} // namespace

std::string COM_ParseExt(TextCursor& cursor, bool allowLineBreaks) {
    if (!FindToken(cursor, allowLineBreaks))
        return {};
    std::string_view& text = cursor.rest;
    if (text[0] == '"')
        return TakeWordString(text);
    std::string_view word = Take(text, EndOfRun(text, 0, [](char c) { return !IsBlank(c); }));
    return std::string(word.size() < MAX_TOKEN_CHARS ? word : "");
}

std::string_view COM_ParseExt2(TextCursor& cursor, bool allowLineBreaks) {
    if (!FindToken(cursor, allowLineBreaks))
        return {};
    std::string_view& text = cursor.rest;
    std::string_view token = text[0] == '"' ? TakeScriptString(text) : Take(text, TokenLength(text));
    return token.substr(0, MAX_TOKEN_CHARS - 1);
}

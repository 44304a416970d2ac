#include "common/tokenizer.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr std::string_view ESCAPED_QUOTE = "\\\"";
constexpr std::string_view OPERATORS[] = {"+=", "-=", "&=", "|=", "++", "--", "&&", "||", "<=", ">=", "==", "!="};

// Function objects rather than functions, so that the searches that take them inline them.
constexpr auto IsBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
constexpr auto IsNotBlank = [](char c) { return !IsBlank(c); };
constexpr auto IsDigit = [](char c) { return Str::IsDigit(c); };

enum NameRole : uint8_t { STARTS = 1, CONTINUES = 2 };

/// What each character can be in a name, looked up rather than tested in turn since names are most of what is read.
constexpr std::array<uint8_t, 256> NAME_ROLES = [] {
    std::array<uint8_t, 256> roles{};
    for (int code = 0; code < 256; code++) {
        const char c = static_cast<char>(code);
        const bool starts = Str::IsAlpha(c) || c == '$' || c == '*' || c == '/' || c == '\\' || c == '_';
        const bool continues = starts || Str::IsDigit(c) || c == '-' || c == '.' || c == ':' || c == '@';
        roles[code] = (starts ? STARTS : 0) | (continues ? CONTINUES : 0);
    }
    return roles;
}();

constexpr auto StartsName = [](char c) { return (NAME_ROLES[static_cast<uint8_t>(c)] & STARTS) != 0; };
constexpr auto ContinuesName = [](char c) { return (NAME_ROLES[static_cast<uint8_t>(c)] & CONTINUES) != 0; };

using Str::EndOfRun;
using Str::Take;

/// Moves to the start of the next token, if there is one to take.
[[gnu::always_inline]] inline bool FindToken(TextCursor& cursor, bool allowLineBreaks) {
    std::string_view& text = cursor.rest;
    while (true) {
        std::string_view blanks = Take(text, EndOfRun(text, 0, IsBlank));
        if (text.empty()) {
            cursor.ended = true;
            return false;
        }
        if (!allowLineBreaks && blanks.find('\n') != std::string_view::npos)
            return false;
        // Only a slash can start a comment; most tokens are spared the call.
        if (text[0] != '/' || !Str::TakeComment(text))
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
    return EndOfRun(text, std::min(at + 1, text.size()), IsDigit);
}

size_t TokenLength(std::string_view text) {
    if (StartsName(text[0]))
        return EndOfRun(text, 1, ContinuesName);
    if (size_t length = NumberLength(text))
        return length;
    // Every operator ends in one of these.
    if (text.size() < 2 || std::string_view("=+-&|").find(text[1]) == std::string_view::npos)
        return 1;
    return std::count(std::begin(OPERATORS), std::end(OPERATORS), text.substr(0, 2)) ? 2 : 1;
}

int DepthChange(std::string_view token) {
    return token.size() != 1 ? 0 : token[0] == '{' ? 1 : token[0] == '}' ? -1 : 0;
}

bool Matters(char c) {
    return c == '{' || c == '}' || c == '"' || c == '/';
}

/// The first place from `at` on, which is at least 1, where a brace, a quote or a slash follows a blank; or the end.
size_t NextMatterAfterBlank(std::string_view text, size_t at) {
#ifdef __SSE2__
    const auto equal = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at - 1));
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i blank = _mm_cmpeq_epi8(_mm_min_epu8(before, _mm_set1_epi8(' ')), before);
        const __m128i matters = _mm_or_si128(_mm_or_si128(equal(here, '{'), equal(here, '}')),
                                             _mm_or_si128(equal(here, '"'), equal(here, '/')));
        if (const int found = _mm_movemask_epi8(_mm_and_si128(blank, matters)))
            return at + __builtin_ctz(found);
    }
#endif
    for (; at < text.size(); at++) {
        if (IsBlank(text[at - 1]) && Matters(text[at]))
            return at;
    }
    return text.size();
}

} // namespace

size_t COM_TokenLength(std::string_view text) {
    return TokenLength(text);
}

std::string COM_ParseExt(TextCursor& cursor, bool allowLineBreaks) {
    std::string quoted;
    const std::string_view word = COM_ParseWord(cursor, allowLineBreaks, quoted);
    return word.data() == quoted.data() ? std::move(quoted) : std::string(word);
}

std::string_view COM_ParseWord(TextCursor& cursor, bool allowLineBreaks, std::string& quoted) {
    if (!FindToken(cursor, allowLineBreaks))
        return {};
    std::string_view& text = cursor.rest;
    if (text[0] == '"')
        return quoted = TakeWordString(text);
    std::string_view word = Take(text, EndOfRun(text, 0, IsNotBlank));
    return word.size() < MAX_TOKEN_CHARS ? word : std::string_view();
}

std::string_view COM_ParseExt2(TextCursor& cursor, bool allowLineBreaks) {
    if (!FindToken(cursor, allowLineBreaks))
        return {};
    std::string_view& text = cursor.rest;
    std::string_view token = text[0] == '"' ? TakeScriptString(text) : Take(text, TokenLength(text));
    return token.substr(0, MAX_TOKEN_CHARS - 1);
}

// A brace, a quote or a slash can matter only where a token starts: after a blank, a string or a comment. Elsewhere
// it is part of a word.
bool COM_SkipBraces(TextCursor& cursor, int depth) {
    std::string quoted;
    depth += DepthChange(COM_ParseWord(cursor, true, quoted));
    std::string_view& text = cursor.rest;
    // Where a token may start although no blank stands before it: after the first token, a string or a comment.
    size_t at = 0, tokenStart = 0;
    while (depth != 0) {
        if (at != tokenStart || at == text.size() || !Matters(text[at]))
            at = NextMatterAfterBlank(text, std::max<size_t>(at, 1));
        if (at >= text.size()) {
            text = {};
            cursor.ended = true;
            return false;
        }
        std::string_view rest = text.substr(at);
        bool startsWord = false;
        if (rest[0] == '"') {
            depth += DepthChange(TakeWordString(rest));
        } else if (!Str::TakeComment(rest)) {
            const bool alone = rest.size() == 1 || IsBlank(rest[1]);
            depth += alone ? DepthChange(rest.substr(0, 1)) : 0;
            startsWord = !alone;
            rest.remove_prefix(1);
        }
        at = text.size() - rest.size();
        tokenStart = startsWord ? tokenStart : at;
    }
    text.remove_prefix(at);
    return true;
}

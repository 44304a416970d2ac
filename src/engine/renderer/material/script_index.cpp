#include "engine/renderer/material/script_index.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "common/tokenizer.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/function_tables.h"
#include "engine/renderer/material/names.h"

namespace {

int DepthChange(std::string_view token) {
    return token.size() != 1 ? 0 : token[0] == '{' ? 1 : token[0] == '}' ? -1 : 0;
}

void ReplaceBackslashes(std::string& text) {
    for (size_t at = text.find('\\'); at != text.npos; at = text.find('\\', at + 1))
        text[at] = '/';
}

/// Where the next comment starts or the next zero, quote or backslash stands, or the end of the text; with `braces`,
/// also where the next brace stands.
template <bool braces>
size_t NextCommentOrMark(std::string_view text, size_t at) {
    const auto isMark = [](char c) { return c == '\0' || c == '"' || c == '\\' || (braces && (c == '{' || c == '}')); };
#ifdef __SSE2__
    const auto equal = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    for (; at + 17 <= text.size(); at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + 1));
        const __m128i starts = _mm_and_si128(equal(here, '/'), _mm_or_si128(equal(next, '/'), equal(next, '*')));
        __m128i marks = _mm_or_si128(_mm_or_si128(equal(here, '\0'), equal(here, '"')), equal(here, '\\'));
        if constexpr (braces)
            marks = _mm_or_si128(marks, _mm_or_si128(equal(here, '{'), equal(here, '}')));
        if (const int found = _mm_movemask_epi8(_mm_or_si128(starts, marks)))
            return at + __builtin_ctz(found);
    }
#endif
    for (; at < text.size(); at++) {
        if (isMark(text[at]) ||
            (text[at] == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*')))
            return at;
    }
    return text.size();
}

/// Where the next line break or zero is, or the end of the text.
size_t NextLineBreakOrZero(std::string_view text, size_t at) {
#ifdef __SSE2__
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i found =
            _mm_or_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(here, _mm_setzero_si128()));
        if (const int mask = _mm_movemask_epi8(found))
            return at + __builtin_ctz(mask);
    }
#endif
    for (; at < text.size(); at++) {
        if (text[at] == '\n' || text[at] == '\0')
            return at;
    }
    return text.size();
}

/// What the way through a file's comments found.
struct Marks {
    bool quote = false;
    /// It stopped there: read as a slash, a backslash can start a comment or end one sooner.
    bool backslash = false;
    /// Whether every comment starts where a tokenizer looks for one: at the start, after a blank or where another
    /// comment ends.
    bool commentsAtTokens = true;
};

/// The text up to its first zero, without comments, or up to the first backslash outside a line comment. Knows nothing
/// of quotes. A line comment leaves its line break; a block comment leaves nothing.
std::string WithoutComments(std::string_view text, Marks& marks) {
    std::string kept;
    kept.reserve(text.size());
    size_t lastEnd = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t next = NextCommentOrMark<false>(text, at);
        kept.append(text.substr(at, next - at));
        if (next == text.size() || text[next] == '\0')
            break;
        if (text[next] == '\\') {
            marks.backslash = true;
            break;
        }
        if (text[next] == '"') {
            marks.quote = true;
            kept += '"';
            at = next + 1;
            continue;
        }
        marks.commentsAtTokens &= next == 0 || next == lastEnd || static_cast<unsigned char>(text[next - 1]) <= ' ';
        // A zero ends the text within a comment too, which then runs to the end.
        const bool line = text[next + 1] == '/';
        const size_t end = line ? NextLineBreakOrZero(text, next + 2) : text.find("*/", next + 2);
        const std::string_view inside = text.substr(next + 2, std::min(end, text.size()) - next - 2);
        if (!line && inside.find('\\') != inside.npos) {
            marks.backslash = true;
            break;
        }
        if (end >= text.size() || (line ? text[end] == '\0' : inside.find('\0') != inside.npos))
            break;
        at = lastEnd = line ? end : end + 2;
    }
    return kept;
}

constexpr bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

constexpr bool StartsComment(std::string_view text, size_t at) {
    return text[at] == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*');
}

} // namespace

// Without comments, a brace counts to both tokenizers where a blank stands before it and after it or the text ends,
// and a word is a name where it is one token of both. Where the file holds no zero, quote, backslash nor table and each
// comment starts where a token can, the comments, names and braces can thus all be found in one pass.
class ScriptFile::PlainReading {
public:
    PlainReading(std::string_view text, ScriptFile& file) : text_(text), kept_(file.text_), entries_(file.entries_) {}

    Judgement Read() {
        kept_.reserve(text_.size());
        entries_.reserve(text_.size() / 128);
        Judgement judgement = Judgement::WELL_FORMED;
        while (true) {
            const size_t position = Kept(at_);
            if (!SkipBlanks())
                return Judgement::CANNOT_TELL;
            if (ended_)
                break;
            const std::string_view name = TakeWord();
            if (name.empty() || Str::IsIEqual(name, "table"))
                return Judgement::CANNOT_TELL;
            entries_.push_back({Entry::Kind::WORD, position, Kept(name.data() - text_.data()), name.size()});
            if (!SkipBlanks() || ended_ || TakeWord() != "{")
                return Judgement::CANNOT_TELL;
            const std::optional<bool> closes = SkipBody();
            if (!closes)
                return Judgement::CANNOT_TELL;
            if (!*closes) {
                judgement = Judgement::MALFORMED;
                break;
            }
        }
        kept_.append(text_.substr(copied_, end_ - copied_));
        // The parser may read on past a name, in the text without comments.
        for (const Entry& entry : entries_) {
            if (COM_TokenLength(std::string_view(kept_).substr(entry.start)) != entry.length)
                return Judgement::CANNOT_TELL;
        }
        return judgement;
    }

private:
    /// Where a byte of the text stands in the text without comments.
    size_t Kept(size_t at) const { return at - removed_; }

    /// The text without comments ends at `at`.
    void End(size_t at) {
        end_ = at;
        at_ = text_.size();
        ended_ = true;
    }

    /// Moves past blanks and comments. False where it cannot tell.
    bool SkipBlanks() {
        while (at_ < text_.size()) {
            if (text_[at_] == '\0')
                return false;
            if (IsBlank(text_[at_]))
                at_++;
            else if (!StartsComment(text_, at_))
                return true;
            else if (!PassComment())
                return false;
        }
        if (!ended_)
            End(text_.size());
        return true;
    }

    /// The word that starts here, or nothing where it cannot tell.
    std::string_view TakeWord() {
        const size_t start = at_;
        for (; at_ < text_.size() && !IsBlank(text_[at_]); at_++) {
            // A comment here would start within the word.
            if (text_[at_] == '"' || text_[at_] == '\\' || StartsComment(text_, at_))
                return {};
        }
        const std::string_view word = text_.substr(start, at_ - start);
        return word.size() < MAX_TOKEN_CHARS ? word : std::string_view();
    }

    /// Passes over the comment that starts here. False where it does not start where a token can, or where a zero or
    /// a backslash within it would end it or the text otherwise.
    bool PassComment() {
        const size_t start = at_;
        if (start != 0 && start != lastEnd_ && !IsBlank(text_[start - 1]))
            return false;
        const bool line = text_[start + 1] == '/';
        size_t end;
        bool toTheEnd;
        if (line) {
            // A line comment leaves its line break.
            end = NextLineBreakOrZero(text_, start + 2);
            if (end < text_.size() && text_[end] == '\0')
                return false;
            toTheEnd = end == text_.size();
        } else {
            const size_t close = text_.find("*/", start + 2);
            const std::string_view inside = text_.substr(start + 2, std::min(close, text_.size()) - start - 2);
            if (inside.find('\\') != inside.npos || inside.find('\0') != inside.npos)
                return false;
            toTheEnd = close == text_.npos;
            end = toTheEnd ? text_.size() : close + 2;
        }
        kept_.append(text_.substr(copied_, start - copied_));
        copied_ = start;
        if (toTheEnd) {
            // The text ends where it starts.
            End(start);
            return true;
        }
        removed_ += end - start;
        copied_ = lastEnd_ = at_ = end;
        return true;
    }

    /// Past the brace that closes the one just taken: true, or false where the text ends first; nothing where it
    /// cannot tell.
    std::optional<bool> SkipBody() {
        for (int depth = 1;;) {
            const size_t next = NextCommentOrMark<true>(text_, at_);
            if (next == text_.size()) {
                End(text_.size());
                return false;
            }
            const char c = text_[next];
            at_ = next;
            if (c == '/') {
                if (!PassComment())
                    return std::nullopt;
                if (ended_)
                    return false;
                continue;
            }
            if (c != '{' && c != '}')
                return std::nullopt;
            at_++;
            const bool startsToken = next == lastEnd_ || IsBlank(text_[next - 1]);
            const bool alone = at_ == text_.size() || IsBlank(text_[at_]);
            if (startsToken && alone && (depth += c == '{' ? 1 : -1) == 0)
                return true;
        }
    }

    std::string_view text_;
    std::string& kept_;
    std::vector<Entry>& entries_;
    size_t at_ = 0;
    /// Where the text not yet copied starts, and how much of the text before it was comments.
    size_t copied_ = 0;
    size_t removed_ = 0;
    /// Where the last comment ended.
    size_t lastEnd_ = std::string_view::npos;
    /// Where the text without comments ends, once it does.
    size_t end_ = 0;
    bool ended_ = false;
};

bool IsWellFormedScript(std::string_view text) {
    TextCursor cursor(text);
    while (true) {
        std::string_view name = COM_ParseExt2(cursor, true);
        if (Str::IsIEqual(name, "table"))
            name = COM_ParseExt2(cursor, true);
        if (name.empty())
            return true;
        if (COM_ParseExt2(cursor, true) != "{" || !COM_SkipBraces(cursor, 1))
            return false;
    }
}

ScriptFile::Table ScriptFile::ReadTable(TextCursor& cursor) {
    shaderTable_t table;
    table.name = CutName(COM_ParseExt2(cursor, true));
    size_t numValues = 0;
    int depth = 0;
    do {
        std::string_view token = COM_ParseExt2(cursor, true);
        if (int change = DepthChange(token))
            depth += change;
        else if (Str::IsIEqual(token, "snap"))
            table.snap = true;
        else if (Str::IsIEqual(token, "clamp"))
            table.clamp = true;
        else if (token != "," && ++numValues <= FUNCTABLE_SIZE)
            table.values.push_back(Str::Atof(token));
    } while (depth != 0 && !cursor.ended);
    return {std::move(table), numValues > FUNCTABLE_SIZE};
}

/// How a file's definitions read to IsWellFormedScript, as far as the index has read them.
enum class ScriptFile::Syntax : uint8_t {
    /// All well formed so far.
    PENDING,
    WELL_FORMED,
    MALFORMED,
    /// The index read a definition otherwise than the check would, and cannot tell.
    UNKNOWN,
};

std::optional<ScriptFile> ScriptFile::Read(std::string text) {
    std::optional<ScriptFile> file;
    switch (ReadPlain(text, file)) {
    case Judgement::WELL_FORMED: return file;
    case Judgement::MALFORMED: return std::nullopt;
    case Judgement::CANNOT_TELL: break;
    }
    return ReadAny(std::move(text));
}

ScriptFile::Judgement ScriptFile::ReadPlain(std::string_view text, std::optional<ScriptFile>& file) {
    ScriptFile read;
    const Judgement judgement = PlainReading(text, read).Read();
    if (judgement == Judgement::WELL_FORMED)
        file = std::move(read);
    return judgement;
}

// The check reads the text as it was written, which the index does not. Where it holds no quote nor backslash, and each
// comment starts where a tokenizer looks for one, both meet the same words, so that the index can judge the file on
// its way through; it leaves the check to read anything else again.
std::optional<ScriptFile> ScriptFile::ReadAny(std::string text) {
    ScriptFile file;
    Marks marks;
    file.text_ = WithoutComments(text, marks);
    const bool checked = marks.backslash;
    if (checked) {
        if (!IsWellFormedScript(text))
            return std::nullopt;
        text.resize(Str::UpToNul(text).size());
        ReplaceBackslashes(text);
        file.text_ = WithoutComments(text, marks);
    }
    const Syntax syntax = file.Index();
    const bool judged = !marks.quote && marks.commentsAtTokens && syntax != Syntax::UNKNOWN;
    if (!checked && !(judged ? syntax == Syntax::WELL_FORMED : IsWellFormedScript(text)))
        return std::nullopt;
    return file;
}

// The check takes each name as one token of COM_ParseExt2, then a brace, then skips the braces that it opens. Where a
// definition is a name that is one token of both tokenizers with a brace of its own after it, the check's reading of
// it ends where the index's does.
ScriptFile::Syntax ScriptFile::Index() {
    Syntax syntax = Syntax::PENDING;
    const auto judge = [&syntax](Syntax definition) {
        if (syntax == Syntax::PENDING)
            syntax = definition;
    };
    // Made without comments, the text holds no zero, which the cursor need not look for.
    TextCursor cursor;
    cursor.rest = text_;
    cursor.ended = false;
    std::string quoted, peeked;
    // Each definition takes some lines.
    entries_.reserve(text_.size() / 128);
    while (true) {
        const size_t position = text_.size() - cursor.rest.size();
        std::string_view name = COM_ParseWord(cursor, true, quoted);
        if (name.empty()) {
            judge(cursor.ended ? Syntax::WELL_FORMED : Syntax::UNKNOWN);
            return syntax;
        }
        const bool oneToken =
            name.data() != quoted.data() &&
            COM_TokenLength(std::string_view(text_).substr(name.data() - text_.data())) == name.size();
        if (Str::IsIEqual(name, "table")) {
            entries_.push_back({Entry::Kind::TABLE, position, tables_.size(), 0});
            tables_.push_back(ReadTable(cursor));
            judge(Syntax::UNKNOWN);
            continue;
        }
        if (name.data() == quoted.data()) {
            entries_.push_back({Entry::Kind::QUOTED, position, quotedNames_.size(), 0});
            quotedNames_.push_back(std::move(quoted));
        } else {
            entries_.push_back(
                {Entry::Kind::WORD, position, static_cast<size_t>(name.data() - text_.data()), name.size()});
        }
        TextCursor afterName = cursor;
        const std::string_view opening = COM_ParseWord(afterName, true, peeked);
        const bool opensAlone = opening == "{" && opening.data() != peeked.data();
        const bool closes = COM_SkipBraces(cursor, 0);
        judge(!oneToken || !opensAlone ? Syntax::UNKNOWN : closes ? Syntax::PENDING : Syntax::MALFORMED);
    }
}

// Each file stays a text of its own: a comment or a brace that one leaves open cannot reach into the next.
void ScriptIndex::Add(ScriptFile file) {
    const std::string& text = files_.emplace_back(std::move(file.text_));
    for (const ScriptFile::Entry& entry : file.entries_) {
        const Position position{files_.size() - 1, entry.position};
        switch (entry.kind) {
        case ScriptFile::Entry::Kind::TABLE: {
            ScriptFile::Table& table = file.tables_[entry.start];
            if (table.cut)
                Log::Warn("FUNCTABLE_SIZE hit");
            GeneratePermanentShaderTable(std::move(table.table));
            break;
        }
        case ScriptFile::Entry::Kind::QUOTED:
            bodies_.try_emplace(Name(quotedNames_.emplace_back(std::move(file.quotedNames_[entry.start]))), position);
            break;
        case ScriptFile::Entry::Kind::WORD:
            bodies_.try_emplace(Name(std::string_view(text).substr(entry.start, entry.length)), position);
            break;
        }
    }
}

std::optional<std::string_view> ScriptIndex::FindBody(std::string_view name) const {
    auto found = bodies_.find(Name(name));
    if (found == bodies_.end())
        return std::nullopt;
    // The index splits at blanks only. The name must also be one token to the parser.
    TextCursor cursor(std::string_view(files_[found->second.file]).substr(found->second.offset));
    if (!Str::IsIEqual(COM_ParseExt2(cursor, true), name))
        return std::nullopt;
    return cursor.rest;
}

std::optional<size_t> ScriptIndex::FindTable(std::string_view name) const {
    auto found = tableIndexes_.find(name);
    if (found == tableIndexes_.end())
        return std::nullopt;
    return found->second;
}

void ScriptIndex::GeneratePermanentShaderTable(shaderTable_t table) {
    if (FindTable(table.name))
        return;
    Log::Debug("...generating '%s'", table.name);
    if (tables_.size() == MAX_SHADER_TABLES) {
        Log::Warn("GeneratePermanentShaderTable - MAX_SHADER_TABLES hit");
        return;
    }
    if (table.values.empty()) {
        Log::Warn("Empty shader table");
        table.values.push_back(0);
    }
    tableIndexes_.emplace(table.name, tables_.size());
    tables_.push_back(std::move(table));
}

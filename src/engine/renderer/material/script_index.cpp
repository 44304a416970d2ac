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

/// Where the next comment starts, or the end of the text.
size_t NextComment(std::string_view text, size_t at) {
#ifdef __SSE2__
    const auto equal = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    for (; at + 17 <= text.size(); at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + 1));
        const __m128i starts = _mm_and_si128(equal(here, '/'), _mm_or_si128(equal(next, '/'), equal(next, '*')));
        if (const int found = _mm_movemask_epi8(starts))
            return at + __builtin_ctz(found);
    }
#endif
    for (at = text.find('/', at); at != text.npos; at = text.find('/', at + 1)) {
        if (at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*'))
            return at;
    }
    return text.size();
}

/// Knows nothing of quotes. A line comment leaves its line break; a block comment leaves nothing.
void RemoveComments(std::string& text) {
    size_t kept = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t comment = NextComment(text, at);
        if (kept != at)
            std::memmove(text.data() + kept, text.data() + at, comment - at);
        kept += comment - at;
        if (comment == text.size())
            break;
        at = text[comment + 1] == '/' ? text.find('\n', comment) : text.find("*/", comment + 2);
        at = text[comment + 1] == '*' && at != text.npos ? at + 2 : at;
    }
    text.resize(kept);
}

/// Reads a table's name and body. Surplus values are passed over, so that they are not taken for materials.
shaderTable_t ParseTable(TextCursor& cursor) {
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

    if (numValues > FUNCTABLE_SIZE)
        Log::Warn("FUNCTABLE_SIZE hit");
    return table;
}

} // namespace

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

// Each file stays a text of its own: a comment or a brace that one leaves open cannot reach into the next.
void ScriptIndex::Add(std::string text) {
    text.resize(Str::UpToNul(text).size());
    ReplaceBackslashes(text);
    RemoveComments(text);
    const std::string& file = files_.emplace_back(std::move(text));

    TextCursor cursor(file);
    std::string quoted;
    while (true) {
        Position position{files_.size() - 1, file.size() - cursor.rest.size()};
        std::string_view name = COM_ParseWord(cursor, true, quoted);
        if (name.empty())
            return;
        if (Str::IsIEqual(name, "table")) {
            GeneratePermanentShaderTable(ParseTable(cursor));
        } else {
            if (name.data() == quoted.data())
                name = quotedNames_.emplace_back(std::move(quoted));
            bodies_.try_emplace(Name(name), position);
            COM_SkipBraces(cursor, 0);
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

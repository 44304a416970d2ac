#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "engine/renderer/material/registry.h"
#include "harness/bench.h"
#include "support/material/fake_assets.h"

namespace {

constexpr int FILES = 50;
constexpr int DEFINITIONS_PER_FILE = 100;
/// Both sides take some milliseconds, so that fewer rounds leave the figure unsteady.
constexpr int ROUNDS = 41;

constexpr std::string_view DEFINITION = R"(
// A lit wall with a glow.
textures/set%d/wall%d
{
    wez_editorImage textures/set/wall_preview
    surfaceParm metal
    {
        diffuseMap textures/set/wall_d
        normalMap textures/set/wall_n
        specularMap textures/set/wall_s
    }
    {
        map textures/set/wall_glow
        blendFunc GL_ONE GL_ONE
        rgbGen wave sin 0.5 0.25 0 1.5
    }
}
)";

/// Material names, keyed as the engine's index keys them, each with its body from the opening brace through the closing
/// one; both are views into the files.
using Bodies = std::unordered_map<ScriptIndex::Name, std::string_view, ScriptIndex::NameHash, ScriptIndex::NameEqual>;

/// Where the comment that starts at `at` ends, or `at` if none starts there.
size_t PastComment(std::string_view text, size_t at) {
    if (at + 1 >= text.size() || text[at] != '/')
        return at;
    if (text[at + 1] == '/')
        return std::min(text.find('\n', at + 2), text.size());
    if (text[at + 1] == '*')
        return std::min(text.find("*/", at + 2), text.size() - 2) + 2;
    return at;
}

/// Moves past blanks and comments. False at the end of the text.
bool SkipBlanks(std::string_view text, size_t& at) {
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) <= ' ')
            at++;
        else if (size_t past = PastComment(text, at); past != at)
            at = past;
        else
            return true;
    }
    return false;
}

/// Where the next brace or comment is, from `at` on, or the end of the text; 16 bytes at a time, as the engine looks
/// for comments.
size_t NextBraceOrComment(std::string_view text, size_t at) {
#ifdef __SSE2__
    const auto equal = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    for (; at + 17 <= text.size(); at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + 1));
        const __m128i comments = _mm_and_si128(equal(here, '/'), _mm_or_si128(equal(next, '/'), equal(next, '*')));
        const __m128i found = _mm_or_si128(_mm_or_si128(equal(here, '{'), equal(here, '}')), comments);
        if (const int mask = _mm_movemask_epi8(found))
            return at + __builtin_ctz(mask);
    }
#endif
    for (; at < text.size(); at++) {
        if (text[at] == '{' || text[at] == '}' || PastComment(text, at) != at)
            return at;
    }
    return text.size();
}

/// From an opening brace, past the brace that closes it (or to the end of the text), passing over comments.
size_t PastBody(std::string_view text, size_t at) {
    int depth = 0;
    while ((at = NextBraceOrComment(text, at)) < text.size()) {
        const char c = text[at];
        if (c == '/') {
            at = PastComment(text, at);
            continue;
        }
        at++;
        if (c == '{')
            depth++;
        else if (--depth == 0)
            break;
    }
    return at;
}

/// The floor of indexing: one pass over each file, up to a zero in it as the engine reads it, that skips comments,
/// takes a name and follows the braces of its body; then the names with their bodies go into a table that is made
/// room for once, as the engine's is. The last file wins, and within a file the first definition.
Bodies Scan(const std::map<std::string, std::string>& files) {
    std::vector<std::pair<ScriptIndex::Name, std::string_view>> found;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        const std::string_view text = Str::UpToNul(file->second);
        for (size_t at = 0; SkipBlanks(text, at);) {
            const size_t nameStart = at;
            while (at < text.size() && static_cast<unsigned char>(text[at]) > ' ')
                at++;
            const ScriptIndex::Name name(text.substr(nameStart, at - nameStart));
            const size_t bodyStart = at;
            if (SkipBlanks(text, at) && text[at] == '{')
                at = PastBody(text, at);
            found.emplace_back(name, text.substr(bodyStart, at - bodyStart));
        }
    }
    Bodies bodies;
    bodies.reserve(found.size());
    for (const auto& [name, body] : found)
        bodies.try_emplace(name, body);
    return bodies;
}

/// Whether the index holds the same names, each with a text that starts with the floor's body.
bool SameAsIndexed(const Bodies& bodies) {
    if (bodies.size() != trMaterials.scripts.Definitions())
        return false;
    for (const auto& [name, body] : bodies) {
        std::optional<std::string_view> indexed = trMaterials.scripts.FindBody(name.text);
        if (!indexed || !indexed->starts_with(body))
            return false;
    }
    return true;
}

const Bench::Case scan("material-scan", 1.75, [] {
    Testing::FakeAssets assets;
    for (int file = 0; file < FILES; file++) {
        std::string& text = assets.files[Str::Format("scripts/set%d.shader", file)];
        for (int i = 0; i < DEFINITIONS_PER_FILE; i++)
            text += Str::Format(DEFINITION, file, i);
    }
    assets.Start();
    Bench::Check(SameAsIndexed(Scan(assets.files)), "the scan's table differs from the index");

    // Each round, each side must have found every definition, so that one that lost some fails.
    constexpr size_t DEFINITIONS = FILES * DEFINITIONS_PER_FILE;
    auto index = [&] {
        assets.Start();
        Bench::Check(trMaterials.scripts.Definitions() == DEFINITIONS &&
                         trMaterials.scripts.FindBody("textures/set0/wall99").has_value(),
                     "the index lost a definition");
    };
    auto floor = [&] { Bench::Check(Scan(assets.files).size() == DEFINITIONS, "the scan lost a definition"); };
    return Bench::Compare(index, floor, ROUNDS);
});

} // namespace

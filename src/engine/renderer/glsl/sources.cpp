/*
 * Finds the text of GLSL sources, built in or from `shaderpath`, and expands their #insert lines.
 * GetShaderText picks the place by shaderKind, which the set-up must have settled before.
 * ProcessInserts fetches each library through it and adds #line directives, so that compile errors
 * can be traced to a source. Failures are thrown as ShaderException, on which the set-up can
 * switch to the built-in sources.
 */
#include "engine/renderer/glsl/sources.h"

#include <algorithm>

#include "common/text.h"
#include "engine/core/log.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"
#include "engine/renderer/glsl/shader_exception.h"

ShaderKind shaderKind = ShaderKind::BUILT_IN;

Cvar::Cvar<std::string> shaderpath("shaderpath", "path to load GLSL source files at runtime",
                                   Cvar::SET_AT_START | Cvar::TEMPORARY, "");

namespace {

constexpr int LINES_PER_INSERT = 10000;

struct BuiltInSource {
    std::string_view fileName;
    std::string_view text;
};

// The files of shaders/, each a character array named after its file, and the table `shadermap` of them all.
#include <built_in_shaders.inc>

// Turns "\r\n" into "\n"; a "\r" that stands alone is kept.
std::string NormalizeShaderText(std::string_view text) {
    std::string result;
    for (size_t i = 0; i < text.size(); i++) {
        if (!text.substr(i).starts_with("\r\n"))
            result += text[i];
    }
    return result;
}

std::string ReadExternalShader(std::string_view fileName) {
    std::string path = FS::Path::Build(shaderpath.Get(), fileName);
    Log::Notice("Loading shader '%s'", path);

    std::error_code error;
    FS::File file = FS::RawPath::OpenRead(path, error);
    if (error)
        ThrowShaderError("Cannot load shader from file %s: %s", path, error.message());
    std::string text = NormalizeShaderText(file.ReadAll(error));
    if (error)
        ThrowShaderError("Failed to read shader from file %s: %s", path, error.message());

    // Both sides are normalized, so line endings alone don't count as a difference. A file with no
    // built-in counterpart is compared with an empty text. A difference is only reported, and the
    // file is still used.
    if (text != NormalizeShaderText(GetInternalShader(fileName).value_or("")))
        Log::Warn("Note shader file differs from built-in shader: %s", path);
    if (text.empty())
        ThrowShaderError("Shader from file is empty: %s", path);
    return text;
}

/// The library that the line inserts, if it is an insert.
std::optional<std::string_view> InsertName(std::string_view line) {
    constexpr std::string_view DIRECTIVE = "#insert";
    // On a blank line the search finds nothing and returns npos; the minimum then removes just the
    // whole line.
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!line.starts_with(DIRECTIVE))
        return std::nullopt;
    // Skips one character after the directive: "#insert noise" gives "noise". A bare "#insert"
    // gives an empty name instead of a position past the end.
    return line.substr(std::min(DIRECTIVE.size() + 1, line.size()));
}

} // namespace

std::optional<std::string_view> GetInternalShader(std::string_view fileName) {
    for (const BuiltInSource& source : shadermap) {
        if (source.fileName == fileName)
            return source.text;
    }
    return std::nullopt;
}

std::string GetShaderText(std::string_view fileName) {
    // There is no fallback for a single file: one that is missing throws, even if a built-in
    // version exists.
    if (shaderKind == ShaderKind::EXTERNAL)
        return ReadExternalShader(fileName);
    std::optional<std::string_view> text = GetInternalShader(fileName);
    if (!text)
        ThrowShaderError("No shader found for shader: %s", fileName);
    return std::string(*text);
}

// `lineOffset` is the number of lines that come before the text, so with 5 its first line counts
// as 6. Libraries are added as they are, and an #insert inside one is not expanded.
std::string ProcessInserts(std::string_view text, int lineOffset) {
    std::string result;
    int inserts = 0;
    for (int number = lineOffset + 1; !text.empty(); number++) {
        std::string_view line = Str::TakeUntil(text, '\n');
        std::optional<std::string_view> name = InsertName(line);
        if (!name) {
            result.append(line) += '\n';
            continue;
        }
        std::string fileName = Str::Format("%s.glsl", *name);
        // The first insert is numbered from 10000 and the second from 20000, so the line in an
        // error message tells which insert it came from.
        result += Str::Format("#line %d // %s\n", ++inserts * LINES_PER_INSERT, fileName);
        result += GetShaderText(fileName);
        // The #line directive that follows must begin a line of its own.
        if (!result.ends_with('\n'))
            result += '\n';
        result += Str::Format("#line %d\n", number);
    }
    return result;
}

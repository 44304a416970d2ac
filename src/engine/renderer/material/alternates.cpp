/*
 * Keeps the list of tokens as one text and splits it anew at each lookup, where a token's place in
 * the list is its number. With "low,high", the token "LOW" gives 1, since case is ignored.
 */
#include "engine/renderer/material/alternates.h"

#include <string>

#include "common/text.h"
#include "engine/renderer/material/material.h"

namespace {

constexpr size_t MAX_TOKEN_LIST_LENGTH = 1022;

std::string whenTokens;

} // namespace

void R_SetAltShaderTokens(std::string_view tokens) {
    whenTokens = Str::UpToNul(tokens.substr(0, MAX_TOKEN_LIST_LENGTH));
}

std::optional<size_t> FindAltShaderToken(std::string_view token) {
    std::string_view rest = whenTokens;
    // Numbers stay below MAX_ALT_SHADERS, and an empty entry ends the search.
    for (size_t number = 1; number < MAX_ALT_SHADERS; number++) {
        std::string_view candidate = Str::TakeUntil(rest, ',');
        if (candidate.empty())
            break;
        if (Str::IsIEqual(candidate, token))
            return number;
    }
    return std::nullopt;
}

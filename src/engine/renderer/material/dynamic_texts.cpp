/*
 * Holds definitions as raw text in one file-wide list and finds them by parsing the first word of
 * each again, so there is no separate index to keep in step.
 */
#include "engine/renderer/material/dynamic_texts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/tokenizer.h"
#include "engine/core/log.h"
#include "engine/renderer/material/names.h"

namespace {

constexpr std::string_view CALLER = "RE_LoadDynamicShader";

std::vector<std::string> dshader;

bool Defines(std::string_view text, std::string_view name) {
    TextCursor cursor(text);
    return Str::IsIEqual(COM_ParseExt(cursor, true), name);
}

} // namespace

bool RE_LoadDynamicShader(std::optional<std::string_view> name, std::optional<std::string_view> text) {
    Log::Warn("RE_LoadDynamicShader( name = '%s', text = '%s' )", name.value_or(""), text.value_or(""));
    if (!name) {
        if (text)
            Log::Warn("%s called with NULL shadername and non-NULL shadertext:\n%s", CALLER, *text);
        else
            dshader.clear();
        return !text;
    }
    if (!CheckNameLength(CALLER, *name))
        return false;

    auto known = std::find_if(dshader.begin(), dshader.end(), [&](const auto& kept) { return Defines(kept, *name); });
    // For a known name only forgetting succeeds. A second text for it is refused, and the one
    // already kept stays.
    if (known != dshader.end()) {
        if (text)
            Log::Warn("%s shader %s already exists!", CALLER, *name);
        else
            dshader.erase(known);
        return !text;
    }

    if (!text || text->empty()) {
        Log::Warn("%s new shader %s has NULL shadertext!", CALLER, *name);
        return false;
    }
    // The characters are copied, so the caller's buffer may go away. `name` is not stored: later
    // calls find the entry by the first word of its text.
    dshader.emplace_back(*text);
    return true;
}

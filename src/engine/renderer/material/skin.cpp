/*
 * Turns skin files into lists of surface materials and models, with the index in trMaterials.skins
 * as the handle. RE_RegisterSkin first searches the loaded skins by name and reads the file only
 * if none matches. ParseSkin then takes keys and values off the text through CommaParse until a
 * key comes back empty.
 */
#include "engine/renderer/material/skin.h"

#include <algorithm>

#include "common/limits.h"
#include "common/tokenizer.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/material/assets.h"
#include "engine/renderer/material/names.h"
#include "engine/renderer/material/registry.h"

namespace {

/// In a skin file, bytes beyond ASCII are blanks too.
bool IsBlank(char c) {
    // The cast makes bytes from 0x80 up negative on every platform, so they compare below the
    // space.
    return static_cast<int8_t>(c) <= ' ';
}

// If the end marker never comes, the whole text is used up.
void SkipPast(std::string_view& text, std::string_view end, size_t from) {
    size_t at = text.find(end, from);
    text.remove_prefix(at == text.npos ? text.size() : at + end.size());
}

// For "ab" the sum is 97 * 119 + 98 * 120 = 23303; shifted by 10 it is 22, by 20 it is 0, so the
// result is 23303 ^ 22 = 23313.
int32_t HashModelKey(std::string_view key) {
    constexpr int32_t FIRST_WEIGHT = 119;
    int32_t hash = 0;
    int32_t weight = FIRST_WEIGHT;
    for (char c : key)
        hash += static_cast<int8_t>(c) * weight++;
    return hash ^ (hash >> 10) ^ (hash >> 20);
}

void ParseSkin(std::string_view text, skin_t& skin) {
    for (std::string_view key = CutName(CommaParse(text)); !key.empty(); key = CutName(CommaParse(text))) {
        if (text.starts_with(','))
            text.remove_prefix(1);
        // No value is read for a tag: whatever follows its comma is taken as the next key.
        if (Str::IsIPrefix("tag_", key))
            continue;

        std::string_view value = CommaParse(text);
        if (Str::IsIPrefix("md3_", key)) {
            // Entries past the limit are dropped, but their value is already consumed, so the next
            // key is still found.
            if (skin.models.size() < MAX_SKIN_MODELS)
                skin.models.push_back({std::string(key), std::string(CutName(value)), HashModelKey(key)});
        } else if (skin.surfaces.size() < MAX_SKIN_SURFACES) {
            skin.surfaces.push_back(
                {Str::ToLower(key), R_FindShader(value, shaderType_t::DYNAMIC_3D, REGISTER_DEFAULT)});
        }
    }
}

// A skin without surfaces keeps its slot, so asking for it again gives 0 without another read.
int HandleUnlessEmpty(size_t index) {
    return trMaterials.skins[index].surfaces.empty() ? 0 : static_cast<int>(index);
}

} // namespace

std::string_view CommaParse(std::string_view& text) {
    while (!text.empty()) {
        if (IsBlank(text[0]))
            text.remove_prefix(1);
        else if (text.starts_with("//"))
            SkipPast(text, "\n", 2);
        else if (text.starts_with("/*"))
            SkipPast(text, "*/", 2);
        else
            break;
    }
    if (text.empty())
        return {};

    if (text[0] == '"') {
        text.remove_prefix(1);
        return Str::TakeUntil(text, '"').substr(0, MAX_TOKEN_CHARS - 1);
    }

    // The search starts at the second character, so a token takes at least one and the caller's
    // loop moves on.
    auto end = std::find_if(text.begin() + 1, text.end(), [](char c) { return IsBlank(c) || c == ','; });
    std::string_view word(text.begin(), end);
    text.remove_prefix(word.size());
    return word.size() < MAX_TOKEN_CHARS ? word : "";
}

int RE_RegisterSkin(std::string_view name) {
    if (name.empty() || name.size() >= MAX_GPATH) {
        Log::Notice(name.empty() ? "Empty name passed to RE_RegisterSkin" : "Skin name exceeds MAX_GPATH");
        return 0;
    }

    std::vector<skin_t>& skins = trMaterials.skins;
    for (size_t i = 1; i < skins.size(); i++) {
        if (Str::IsIEqual(skins[i].name, name))
            return HandleUnlessEmpty(i);
    }
    if (skins.size() == MAX_SKINS) {
        Log::Warn("RE_RegisterSkin( '%s' ) MAX_SKINS hit", name);
        return 0;
    }

    GLimp_AwaitRenderThread();
    std::optional<std::string> text = trMaterials.assets->ReadFile(name);
    // Unlike an empty skin, an unreadable file takes no slot and is tried again on the next
    // request.
    if (!text)
        return 0;

    skin_t skin;
    skin.name = name;
    ParseSkin(Str::UpToNul(*text), skin);
    skins.push_back(std::move(skin));
    return HandleUnlessEmpty(skins.size() - 1);
}

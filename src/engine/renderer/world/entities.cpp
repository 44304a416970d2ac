/*
 * Applies what a map's first entity says, and hands out the entity text token by token.
 * R_ParseWorldspawn starts from defaults and gives the pairs in turn to ApplyKey, which either
 * fills the returned WorldspawnKeys or changes renderer state directly. A pair that ApplyKey
 * refuses ends the reading, and what was gathered before it is returned. R_GetEntityToken shares
 * nothing with this: it keeps its place in the loaded world.
 */
#include "engine/renderer/world/entities.h"

#include <algorithm>
#include <cstdio>

#include "common/map_file.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/world/tr_world.h"

namespace {

// A map that asks for 5 bits gets 3, and one that asks for -1 gets 0.
constexpr int MAX_OVERBRIGHT_BITS = 3;

/// Components that the text does not give stay as they are in `vector`.
Vec3 ParseVector(std::string_view text, Vec3 vector) {
    // Scanning ends at the first component that is no number, so "32 32" over (64, 64, 128) gives
    // (32, 32, 128). The string copy supplies the terminating null that sscanf needs.
    std::sscanf(std::string(text).c_str(), "%f %f %f", &vector.x, &vector.y, &vector.z);
    return vector;
}

/// Each of these keys holds "old;new". False if it does not.
bool ApplyRemap(std::string_view value, bool forVertexLight) {
    const size_t semicolon = value.find(';');
    if (semicolon == value.npos) {
        Log::Warn("no semi colon in %s '%s'", forVertexLight ? "vertexshaderremap" : "shaderremap", value);
        return false;
    }
    // A remap for vertex light is only checked for its semicolon and changes nothing.
    if (!forVertexLight)
        R_RemapShader(value.substr(0, semicolon), value.substr(semicolon + 1), "0");
    return true;
}

void ApplyOverbrightClamping(std::string_view value) {
    if (value == "0" || value == "1")
        trImages.overbrightClamping = value == "1";
    else
        Log::Warn("invalid value for worldspawn key overbrightClamping");
}

/// False when the remaining keys are not to be read.
bool ApplyKey(WorldspawnKeys& keys, std::string_view key, std::string_view value) {
    auto is = [&](std::string_view name) { return Str::IsIEqual(key, name); };
    const bool mapSetsOverbright = !r_overbrightIgnoreMapSettings.Get();

    // A map numbers these keys to have several.
    if (key.starts_with("vertexremapshader") || key.starts_with("remapshader"))
        return ApplyRemap(value, key.starts_with("vertex"));

    if (is("gridsize")) {
        keys.gridSize = ParseVector(value, keys.gridSize);
    } else if ((is("_color") || is("ambientColor")) && r_forceAmbient.Get() <= 0) {
        // Both keys write the same field, so the later one wins. A positive r_forceAmbient keeps
        // either from being read.
        keys.ambientLight = ParseVector(value, Vec3(0)) * r_ambientScale.Get();
    } else if ((is("deluxeMapping") && value == "1") ||
               (is("_g3map2_cmdline") && value.find("-deluxe") != value.npos)) {
        Log::Debug("map features directional light mapping");
        keys.deluxeMapping = glConfig2.deluxeMapping;
    } else if (is("mapOverBrightBits") && mapSetsOverbright) {
        trImages.mapOverBrightBits = std::clamp(SaturateCast<int>(Str::Atof(value)), 0, MAX_OVERBRIGHT_BITS);
    } else if (is("overbrightClamping") && mapSetsOverbright) {
        ApplyOverbrightClamping(value);
    } else if (is("hdrRGBE") && value == "1") {
        Log::Debug("map features HDR light mapping");
        keys.worldHDR_RGBE = true;
    } else if (is("classname") && !Str::IsIEqual(value, "worldspawn")) {
        Log::Warn("expected worldspawn found '%s'", value);
        return false;
    }
    return true;
}

} // namespace

WorldspawnKeys R_ParseWorldspawn(std::string_view entities) {
    // The forced ambient light stands unless a key replaces it.
    WorldspawnKeys keys{.ambientLight = Vec3(r_forceAmbient.Get())};
    const Worldspawn worldspawn(entities);
    for (const auto& [key, value] : worldspawn.pairs) {
        if (!ApplyKey(keys, key, value))
            return keys;
    }
    if (!worldspawn.closed)
        Log::Warn("unexpected end of entities string while parsing worldspawn");
    return keys;
}

std::optional<std::string_view> R_GetEntityToken() {
    world_t* world = trWorld.world;
    if (!world)
        return std::nullopt;

    // The cursor belongs to the world, so each call goes on where the last one stopped.
    if (const std::string_view token = COM_ParseExt2(world->entityParsePoint, true); !token.empty())
        return token;
    world->entityParsePoint = TextCursor(world->entityString);
    return std::nullopt;
}

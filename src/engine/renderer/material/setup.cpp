/*
 * Rebuilds the global registry trMaterials in a fixed order: the default material, the index of
 * script files, the default lights, then the default skin. The lights are requested by name, so
 * they come after the index, and the skin points to the default material, so that must exist
 * first.
 */
#include "engine/renderer/material/setup.h"

#include "engine/core/log.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/builder.h"
#include "engine/renderer/material/finish.h"
#include "engine/renderer/material/names.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/material/settings.h"

namespace {

void CreateInternalShaders() {
    Log::Debug("----- CreateInternalShaders -----");
    MaterialBuilder builder("<default>", shaderType_t::DYNAMIC_3D, 0);
    shaderStage_t& stage = builder.Stage(0);
    stage.active = true;
    stage.type = stageType_t::DIFFUSEMAP;
    stage.stateBits = STATE_DEFAULT;
    stage.bundle[BUNDLE_COLOR].image[0] = trImages.defaultImage;
    trMaterials.defaultShader = FinishShader(std::move(builder.shader));
}

void ScanAndLoadShaderFiles(MaterialAssets& assets) {
    Log::Debug("----- ScanAndLoadShaderFiles -----");
    // Parsed files are gathered here first, so that the index can reserve room for all their
    // entries before the first is added.
    std::vector<ScriptFile> scripts;
    for (const std::string& file : assets.ListFiles("scripts")) {
        if (!Str::IsISuffix(".shader", file))
            continue;
        const std::string path(CutName("scripts/" + file));
        Log::Debug("loading '%s' shader file", path);

        std::optional<std::string> text = assets.ReadFile(path);
        // Moving out of *text leaves the optional engaged, so the tests below still tell an
        // unreadable file from a malformed one. Either is skipped with a warning.
        std::optional<ScriptFile> script = text ? ScriptFile::Read(std::move(*text)) : std::nullopt;
        if (!text)
            Log::Warn("Couldn't load shader file %s", path);
        else if (!script)
            Log::Warn("Bad shader file %s has incorrect syntax.", path);
        else
            scripts.push_back(std::move(*script));
    }

    size_t entries = 0;
    for (const ScriptFile& script : scripts)
        entries += script.Entries();
    trMaterials.scripts.Reserve(entries);
    // The file that is listed last wins.
    for (auto script = scripts.rbegin(); script != scripts.rend(); ++script)
        trMaterials.scripts.Add(std::move(*script));
}

void CreateExternalShaders() {
    Log::Debug("----- CreateExternalShaders -----");
    auto light = [](std::string_view name) { return R_FindShader(name, shaderType_t::LIGHT, REGISTER_DEFAULT); };
    trMaterials.defaultPointLightShader = light("lights/defaultPointLight");
    trMaterials.defaultProjectedLightShader = light("lights/defaultProjectedLight");
    trMaterials.defaultDynamicLightShader = light("lights/defaultDynamicLight");
}

} // namespace

void R_InitShaders(MaterialAssets& assets) {
    Cvar::Latch(r_otMaterial);
    Cvar::Latch(r_portalDefaultRange);
    // This clears the assets pointer too, so it has to be set again before anything below looks up
    // a material.
    trMaterials = {};
    trMaterials.assets = &assets;

    CreateInternalShaders();
    ScanAndLoadShaderFiles(assets);
    CreateExternalShaders();
    // Takes slot 0, which is also what RE_RegisterSkin returns on failure, so a failed request
    // leads to this skin.
    trMaterials.skins.push_back({"<default skin>", {{"", trMaterials.defaultShader}}, {}});
}

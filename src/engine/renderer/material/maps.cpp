/*
 * Finds the images of a stage and puts them into its bundles. ParseMap reads a name from the
 * script, and LoadMap resolves it as the light map, a built-in image or an image file.
 * LoadNormalMap and LoadExtraMaps build on LoadMap, the latter by trying known suffixes on the
 * colour map's name. Sampling settings are read from the stage at the time of loading, so they
 * must be set before the map is loaded.
 */
#include "engine/renderer/material/maps.h"

#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/assets.h"
#include "engine/renderer/material/names.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/material/settings.h"

namespace {

using enum stageType_t;

struct ExtraMap {
    std::string_view suffix;
    std::string_view description;
    stageType_t type;
    BundleIndex bundle;
};

// Tried in this order. "_glow" and "_luma" fill the same bundle, so if both files exist the later
// one stays.
constexpr ExtraMap otExtraMapParsers[] = {
    {"_norm", "Ostrelle normal map", NORMALMAP, BUNDLE_NORMAL},
    {"_bump", "Ostrelle height map", HEIGHTMAP, BUNDLE_HEIGHT},
    {"_gloss", "Ostrelle specular map", SPECULARMAP, BUNDLE_MATERIAL},
    {"_glow", "Ostrelle glow map", GLOWMAP, BUNDLE_GLOW},
    {"_luma", "Velmora glow map", GLOWMAP, BUNDLE_GLOW},
};

bool IsFeatureOn(stageType_t type) {
    switch (type) {
    case HEIGHTMAP: return glConfig2.reliefMapping;
    // Relief mapping needs normal maps too, since their alpha may hold the heights.
    case NORMALMAP: return glConfig2.normalMapping || glConfig2.reliefMapping;
    case SPECULARMAP: return glConfig2.specularMapping;
    case PHYSICALMAP: return glConfig2.physicalMapping;
    case REFLECTIONMAP: return glConfig2.reflectionMapping;
    case GLOWMAP: return r_glowMapping.Get();
    default: return true;
    }
}

// Null means that the name is no built-in one and must be looked up as a file.
image_t* FindBuiltInImage(std::string_view name) {
    const struct {
        std::string_view spellings[4];
        image_t* image;
    } builtIns[] = {
        {{"$whiteimage", "$white", "_white", "*white"}, trImages.whiteImage},
        {{"$blackimage", "$black", "_black", "*black"}, trImages.blackImage},
        {{"$flatimage", "$flat", "_flat", "*flat"}, trImages.flatImage},
    };
    for (const auto& builtIn : builtIns) {
        for (std::string_view spelling : builtIn.spellings) {
            if (Str::IsIEqual(spelling, name))
                return builtIn.image;
        }
    }
    return nullptr;
}

image_t* FindMapFile(const shader_t& shader, const shaderStage_t& stage, std::string_view name, stageType_t type) {
    imageParams_t params = StageImageParams(shader, stage);
    // The wrap mode is not part of StageImageParams, so it is filled in here. A stage's explicit
    // choice beats the material's.
    params.wrapType = stage.wrapExplicit ? stage.wrapType : shader.wrapType;
    // Heat haze and liquid images are flagged as normal maps as well.
    if (type == NORMALMAP || type == HEATHAZEMAP || type == LIQUIDMAP)
        params.bits |= IMGFLAG_NORMAL_MAP;
    if (stage.stateBits & STATE_ATEST_BITS)
        params.bits |= IMGFLAG_ALPHA_TEST;

    MaterialAssets& assets = *trMaterials.assets;
    image_t* image = stage.isCubeMap ? assets.FindCubeImage(name, params) : assets.FindImage(name, params);
    if (!image) {
        Log::Warn(stage.isCubeMap ? "R_FindCubeImage could not find image '%s' in shader '%s'"
                                  : "R_FindImageFile could not find image '%s' in shader '%s'",
                  name, shader.name);
    }
    return image;
}

void ParseNormalMapDetectHeightMap(const shader_t& shader, shaderStage_t& stage, std::string_view name) {
    LoadNormalMap(shader, stage, name, BUNDLE_NORMAL);
    SetNormalFormatIfUnset(stage, NORMAL_FORMAT_PLAIN);

    const image_t* image = stage.bundle[BUNDLE_NORMAL].image[0];
    // The image is null when the feature is off or the file could not be loaded. Alpha counts as
    // heights only in an image that is itself flagged as a normal map.
    if (image && (image->bits & IMGFLAG_NORMAL_MAP) && (image->bits & IMGFLAG_HAS_ALPHA)) {
        Log::Debug("Found heightmap embedded in normalmap '%s'", name);
        stage.heightMapInNormalMap = true;
    }
}

} // namespace

std::optional<std::string> ParseMap(ScriptReader& in) {
    std::string name(in.Argument());
    if (name.empty()) {
        in.Warn("'map' missing parameter in shader '%s'");
        return std::nullopt;
    }
    // The rest of the line belongs to the name, joined by single spaces, so a name with spaces
    // needs no quotes: "map a   b" gives "a b".
    for (std::string_view token = in.Argument(); !token.empty(); token = in.Argument())
        name.append(" ").append(token);
    return name.substr(0, MAX_TOKEN_CHARS - 1);
}

imageParams_t StageImageParams(const shader_t& shader, const shaderStage_t& stage) {
    imageParams_t params;
    // The material or the stage may ask for full resolution, and either high quality flag implies
    // it.
    if (shader.noPicMip || stage.noPicMip || stage.highQuality || stage.forceHighQuality)
        params.bits |= IMGFLAG_NO_PICMIP;
    if (shader.fitScreen || stage.fitScreen)
        params.bits |= IMGFLAG_FIT_SCREEN;
    params.filter = stage.filterExplicit ? stage.filterType : shader.filterType;
    params.minDimension = shader.imageMinDimension;
    params.maxDimension = shader.imageMaxDimension;
    return params;
}

bool LoadMap(const shader_t& shader, shaderStage_t& stage, std::string_view name, stageType_t type,
             BundleIndex bundle) {
    if (name.empty()) {
        Log::Warn("NULL parameter for LoadMap in shader '%s'", shader.name);
        return false;
    }
    // A map of a feature that is off is skipped but reported as success, so the bundle may still
    // be empty after true is returned.
    if (!IsFeatureOn(type))
        return true;

    TextCursor cursor(name);
    std::string_view first = COM_ParseExt2(cursor, false);
    // Only the stage's type changes. Its image stays unset, and ConfigureStages gives it the white
    // one later.
    if (Str::IsIEqual(first, "$lightmap")) {
        stage.type = LIGHTMAP;
        return true;
    }

    // A built-in name comes first. Otherwise a stage with light map coordinates gets black when no
    // light styles are in use, and its file is not looked up.
    image_t*& image = stage.bundle[bundle].image[0];
    if (image_t* builtIn = FindBuiltInImage(first))
        image = builtIn;
    else if (stage.tcGenLightmap && !LightStylesInUse())
        image = trImages.blackImage;
    else
        image = FindMapFile(shader, stage, name, type);
    return image != nullptr;
}

void LoadNormalMap(const shader_t& shader, shaderStage_t& stage, std::string_view name, BundleIndex bundle) {
    // Must precede LoadMap, which reads these settings. They remain on the stage, so maps loaded
    // into it afterwards use them too.
    if (r_highQualityNormalMapping.Get()) {
        stage.filterExplicit = true;
        stage.filterType = FILTER_LINEAR;
        stage.noPicMip = true;
    }
    LoadMap(shader, stage, name, NORMALMAP, bundle);
}

void LoadExtraMaps(const shader_t& shader, shaderStage_t& stage, std::string_view colorMapName) {
    // True only if the first character is one of these, as in "_white"; an underscore further on
    // does not count.
    bool builtIn = colorMapName.find_first_of("$*_") == 0;
    if (!r_otMaterial.Get() || builtIn)
        return;

    Log::Debug("looking for Ostrelle extra maps for color map: '%s'", colorMapName);
    for (const ExtraMap& extra : otExtraMapParsers) {
        std::string name = Str::Format("%s%s", PrepareName(colorMapName), extra.suffix);
        // Asking first avoids a warning from LoadMap for each suffix that has no file.
        if (!trMaterials.assets->HasImageFile(name))
            continue;

        Log::Debug("found extra %s '%s'", extra.description, name);
        if (extra.type == NORMALMAP)
            ParseNormalMapDetectHeightMap(shader, stage, name);
        else
            LoadMap(shader, stage, name, extra.type, extra.bundle);
        // One file that is found is enough to make this a collapsed stage, even if its feature is
        // off and LoadMap left the bundle alone.
        stage.type = COLLAPSE_COLORMAP;
        stage.collapseType = collapseType_t::PHONG;
        stage.hasExtraMaps = true;
    }
}

void SetNormalFormatIfUnset(shaderStage_t& stage, NormalFormat format) {
    // All zeros mean unset, so the first format given stays and later calls change nothing.
    if (stage.normalFormat == NormalFormat{})
        stage.normalFormat = format;
}

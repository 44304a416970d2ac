// The stage keywords that name images and say how they are loaded.

#include <algorithm>

#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/assets.h"
#include "engine/renderer/material/maps.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/material/stage_parser.h"

namespace {

using enum stageType_t;

// Only keeps the name, so a second one in the same stage replaces the first. A missing name gives
// the material up.
void ParseDelayedMap(StageParser& p) {
    if (std::optional<std::string> name = ParseMap(p.in))
        p.delayedMap = std::move(*name);
    else
        p.in.Fail();
}

void ParseColorMap(StageParser& p) {
    ParseDelayedMap(p);
    // After a failure there may be no name in delayedMap to derive the extra maps from.
    if (!p.in.Failed())
        LoadExtraMaps(p.shader, p.stage, p.delayedMap);
}

/// Loads one of the maps that share a stage.
void ParsePackedMap(StageParser& p, stageType_t type, BundleIndex bundle) {
    // A kind that is already set must survive: ParseSpecularMap and ParsePhysicalMap choose PHONG
    // or PBR before they call this, and a later "normalMap" must not turn that back into GENERIC.
    if (p.stage.collapseType == collapseType_t::NONE)
        p.stage.collapseType = collapseType_t::GENERIC;

    // Unlike in ParseDelayedMap, a missing name does not fail the material here; the stage goes on
    // without this map.
    std::optional<std::string> name = ParseMap(p.in);
    if (name && type == NORMALMAP) {
        LoadNormalMap(p.shader, p.stage, *name, bundle);
        // Gives way to a format the stage already has. A "normalFormat" that comes later
        // overwrites this one, so the script's choice holds in either order.
        SetNormalFormatIfUnset(p.stage, NORMAL_FORMAT_FLIPPED_Y);
    } else if (name) {
        LoadMap(p.shader, p.stage, *name, type, bundle);
    }
}

void ParseDiffuseMap(StageParser& p) {
    p.stage.type = COLLAPSE_DIFFUSEMAP;
    ParsePackedMap(p, DIFFUSEMAP, BUNDLE_COLOR);
}

void ParseNormalHeightMap(StageParser& p) {
    // Set before the load, so that the stage handed to LoadNormalMap already says where its height
    // is.
    p.stage.heightMapInNormalMap = true;
    ParsePackedMap(p, NORMALMAP, BUNDLE_NORMAL);
}

void ParseSpecularMap(StageParser& p) {
    // Specular and physical maps share BUNDLE_MATERIAL, so the kind named first keeps the slot and
    // the other is refused before it can load over it.
    if (p.stage.collapseType == collapseType_t::PBR)
        return p.in.Warn("Supposedly you shouldn't have a specularMap after a reflectionMap (in shader '%s')?");
    p.stage.collapseType = collapseType_t::PHONG;
    ParsePackedMap(p, SPECULARMAP, BUNDLE_MATERIAL);
}

void ParsePhysicalMap(StageParser& p) {
    if (p.stage.collapseType == collapseType_t::PHONG)
        return p.in.Warn("Supposedly you shouldn't have a physicalMap after a specularMap (in shader '%s')?");
    p.stage.collapseType = collapseType_t::PBR;
    // Replaces an rgbGen given earlier in the stage; one that follows this keyword still takes
    // effect.
    p.stage.rgbGen = colorGen_t::IDENTITY;
    ParsePackedMap(p, PHYSICALMAP, BUNDLE_MATERIAL);
}

/// The first argument of a keyword that wants the stage to itself. Without one, the stage fails.
std::string_view ParseSoleMapArgument(StageParser& p, std::string_view keyword) {
    // This only warns: the argument is read all the same, and the caller goes on to use it. An
    // empty result means that the material has failed.
    if (p.stage.collapseType != collapseType_t::NONE)
        p.in.Warn("keyword '%s' cannot be used in collapsed shader '%s'", p.keyword);
    std::string_view argument = p.in.Argument();
    if (argument.empty())
        p.in.Fail("missing parameter for '%s' keyword in shader '%s'", keyword);
    return argument;
}

// Null is returned only after the material has been failed, so a caller may store the result
// without a check of its own.
image_t* RequireImage(StageParser& p, std::string_view name, const imageParams_t& params) {
    image_t* image = trMaterials.assets->FindImage(name, params);
    if (!image)
        p.in.Fail("R_FindImageFile could not find '%s' in shader '%s'", name);
    return image;
}

void ParseClampMap(StageParser& p) {
    std::string_view name = ParseSoleMapArgument(p, "clampmap");
    if (name.empty())
        return;
    imageParams_t params = StageImageParams(p.shader, p.stage);
    // Changes only this copy of the parameters; the stage's own wrapType is left as it is.
    params.wrapType = WRAP_CLAMP;
    p.stage.bundle[BUNDLE_COLOR].image[0] = RequireImage(p, name, params);
}

void ParseAnimMap(StageParser& p) {
    textureBundle_t& bundle = p.stage.bundle[BUNDLE_COLOR];
    // If the speed is missing, the material has failed by now and the loop below does not start.
    bundle.imageAnimationSpeed = Str::Atof(ParseSoleMapArgument(p, "animMap"));

    // Starts from default parameters and adds only the material's size limits, where "clampmap"
    // and "cubeMap" begin with StageImageParams.
    imageParams_t params;
    params.minDimension = p.shader.imageMinDimension;
    params.maxDimension = p.shader.imageMaxDimension;
    for (std::string_view name = p.in.Argument(); !name.empty() && !p.in.Failed(); name = p.in.Argument()) {
        // Keeps reading, so that surplus names are used up and not taken for keywords. Of 34
        // names, the first 32 become frames and the last two are skipped.
        if (bundle.numImages == MAX_IMAGE_ANIMATIONS)
            continue;
        // The count grows only with an image that was found, so the frames stay without gaps.
        if (image_t* frame = RequireImage(p, name, params))
            bundle.image[bundle.numImages++] = frame;
    }
}

/// The handle of an in-game video, shared by every stage that names it; -1 when there are too many.
int RegisterVideo(std::string_view name) {
    // "intro" becomes "video/intro.roq", while "movies/intro.roq" stays as it is, since it has
    // both a directory and the suffix.
    std::string path(name);
    if (path.find_first_of("/\\") == path.npos)
        path = "video/" + path;
    if (!Str::IsISuffix(".roq", path))
        path += ".roq";
    return trMaterials.assets->OpenVideo(path);
}

void ParseVideoMap(StageParser& p) {
    std::string_view name = ParseSoleMapArgument(p, "videoMap");
    if (name.empty())
        return;
    textureBundle_t& bundle = p.stage.bundle[BUNDLE_COLOR];
    bundle.isVideoMap = true;
    bundle.videoMapHandle = RegisterVideo(name);
    // The handle is also the index of the video's image, so -1 must not get this far; the slot
    // then keeps what it had.
    if (bundle.videoMapHandle >= 0)
        bundle.image[0] = trImages.cinematicImage[bundle.videoMapHandle];
}

void ParseCubeMap(StageParser& p) {
    std::string_view name = ParseSoleMapArgument(p, "cubeMap");
    if (name.empty())
        return;
    imageParams_t params = StageImageParams(p.shader, p.stage);
    // Clamping keeps filtering at the border of a face from mixing in texels of its opposite edge.
    params.wrapType = WRAP_EDGE_CLAMP;
    image_t* image = trMaterials.assets->FindCubeImage(name, params);
    if (!image)
        p.in.Fail("R_FindCubeImage could not find '%s' in shader '%s'", name);
    p.stage.bundle[BUNDLE_COLOR].image[0] = image;
}

template <imageFilter_t FILTER>
void SetFilter(StageParser& p) {
    p.stage.filterExplicit = true;
    p.stage.filterType = FILTER;
    // FILTER_LINEAR turns noPicMip on; FILTER_NEAREST leaves it as it was, even if an earlier
    // keyword set it.
    p.stage.noPicMip |= FILTER == FILTER_LINEAR;
}

/// The sign of a word such as "Y" or "-Y"; 0, with a warning, if it does not name the channel.
int8_t ParseChannelSign(ScriptReader& in, std::string_view channel) {
    // Word ends only at a blank, so the sign and the letter stay together.
    std::string word = in.Word();
    bool flipped = word.starts_with('-');
    // The flag doubles as the number of characters to drop: "-Y" is compared from index 1 and
    // gives -1, "Y" from index 0 and gives 1. An empty word matches no channel.
    if (Str::IsIEqual(word.substr(flipped), channel))
        return flipped ? -1 : 1;

    // The second message has the material's name first, so it goes to Log::Warn directly, as
    // in.Warn would append the name last.
    if (word.empty())
        in.Warn("missing normalFormat parm in shader '%s'");
    else
        Log::Warn("unknown normalFormat parm in shader '%s': '%s'", in.MaterialName(), word);
    return 0;
}

void ParseNormalFormat(StageParser& p) {
    NormalFormat format{};
    // The chain stops at the first channel that gives 0, so at most one warning appears and the
    // stage gets either a full format or none. "X -Y Z" stores 1, -1, 1.
    if ((format[0] = ParseChannelSign(p.in, "X")) && (format[1] = ParseChannelSign(p.in, "Y")) &&
        (format[2] = ParseChannelSign(p.in, "Z")))
        p.stage.normalFormat = format;
    // When the chain stops early, the remaining words must not be read as keywords.
    p.in.SkipLine();
}

void ParseNormalScale(StageParser& p) {
    constexpr int Z = 2;
    for (int channel = 0; channel <= Z; channel++) {
        std::optional<float> scale = p.in.Number();
        // Z is optional and counts as 1, while a missing X or Y warns and keeps its earlier value.
        // "0.5 0.5" thus gives 0.5, 0.5, 1.
        if (!scale && channel != Z) {
            p.in.Warn("missing normalScale parm in shader '%s'");
            continue;
        }
        p.stage.normalScale[channel] = scale.value_or(1);
        // Only a number that was read can be negative, since a missing Z becomes 1, so *scale
        // below has a value.
        if (p.stage.normalScale[channel] < 0) {
            Log::Warn(
                "not recommended negative normalScale parm in shader '%s': '%f', better use 'normalFormat' to "
                "swap normal map channel direction",
                p.in.MaterialName(), *scale);
        }
    }
    p.in.SkipLine();
}

// "uncompressed" is recognised but changes nothing. Both quality keywords also switch on noPicMip.
constexpr StageKeyword KEYWORDS[] = {
    {"map", ParseColorMap},
    {"lightmap", ParseDelayedMap},
    {"diffuseMap", ParseDiffuseMap},
    {"normalMap", [](StageParser& p) { ParsePackedMap(p, NORMALMAP, BUNDLE_NORMAL); }},
    {"normalHeightMap", ParseNormalHeightMap},
    {"heightMap", [](StageParser& p) { ParsePackedMap(p, HEIGHTMAP, BUNDLE_HEIGHT); }},
    {"specularMap", ParseSpecularMap},
    {"physicalMap", ParsePhysicalMap},
    {"glowMap", [](StageParser& p) { ParsePackedMap(p, GLOWMAP, BUNDLE_GLOW); }},
    {"clampmap", ParseClampMap},
    {"animMap", ParseAnimMap},
    {"videoMap", ParseVideoMap},
    {"cubeMap", ParseCubeMap},
    {"cameraCubeMap", ParseCubeMap},
    {"nearest", SetFilter<FILTER_NEAREST>},
    {"linear", SetFilter<FILTER_LINEAR>},
    {"noPicMip", [](StageParser& p) { p.stage.noPicMip = true; }},
    {"fitScreen", [](StageParser& p) { p.stage.fitScreen = true; }},
    {"uncompressed", [](StageParser&) {}},
    {"highQuality", [](StageParser& p) { p.stage.highQuality = p.stage.noPicMip = true; }},
    {"forceHighQuality", [](StageParser& p) { p.stage.forceHighQuality = p.stage.noPicMip = true; }},
    {"normalFormat", ParseNormalFormat},
    {"normalScale", ParseNormalScale},
};

} // namespace

constexpr std::span<const StageKeyword> stageImageKeywords = KEYWORDS;

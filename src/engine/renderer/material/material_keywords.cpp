/*
 * Maps each keyword that may stand outside the stages to a function that reads its arguments and
 * stores them in the material being built. The parser has already consumed the keyword, so a
 * function reads only what follows it. Sun and sky also write to trMaterials, which all materials
 * share, and alternates go to the builder by name. Where several keywords set the same field, such
 * as the sort, the last one in the script wins. A missing argument usually gives a warning and
 * parsing goes on, but a bad fog colour fails the material.
 */
#include <cmath>

#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/alternates.h"
#include "engine/renderer/material/assets.h"
#include "engine/renderer/material/material_parser.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/material/values.h"

namespace {

constexpr float DEFAULT_CLOUD_HEIGHT = 512;

// Tried before the word is read as a number. Some words share a value, such as "sky" and
// "environment".
constexpr Named<shaderSort_t> SORTS[] = {
    {"portal", SS_PORTAL},
    {"subview", SS_PORTAL},
    {"sky", SS_ENV_FOG},
    {"environment", SS_ENV_FOG},
    {"opaque", SS_OPAQUE},
    {"decal", SS_DECAL},
    {"seeThrough", SS_SEE_THROUGH},
    {"banner", SS_BANNER},
    {"underwater", SS_UNDERWATER},
    {"far", SS_FAR},
    {"medium", SS_MEDIUM},
    {"close", SS_CLOSE},
    {"additive", SS_BLEND1},
    {"almostNearest", SS_ALMOST_NEAREST},
    {"nearest", SS_NEAREST},
    {"postProcess", SS_POST_PROCESS},
};

// No word stands for FRONT_SIDED, the default of shader_t. An unlisted word warns and leaves the
// type as it was.
constexpr Named<cullType_t> CULL_TYPES[] = {
    {"none", cullType_t::TWO_SIDED},  {"twoSided", cullType_t::TWO_SIDED},  {"disable", cullType_t::TWO_SIDED},
    {"back", cullType_t::BACK_SIDED}, {"backside", cullType_t::BACK_SIDED}, {"backsided", cullType_t::BACK_SIDED},
};

/// Colour, intensity, then the compass angle and the elevation in degrees.
bool ParseSunNumbers(ScriptReader& in) {
    // Written in place, so the last sun line read by any material counts, and a line that breaks
    // off early leaves the parts already stored.
    Vec3& light = trMaterials.sunLight;
    if (!in.Numbers({&light.x, &light.y, &light.z}))
        return false;
    // Only the hue is kept, and the intensity then sets the strength: 3 0 4 has length 5 and
    // becomes 0.6 0 0.8, which an intensity of 100 makes 60 0 80. Black is left alone, as dividing
    // by its length of 0 would give NaN.
    if (float length = glm::length(light); length > 0)
        light /= length;

    std::optional<float> intensity = in.Number();
    if (!intensity)
        return false;
    light *= *intensity;

    Vec2 degrees;
    if (!in.Numbers({&degrees.x, &degrees.y}))
        return false;
    float compass = glm::radians(degrees.x);
    float elevation = glm::radians(degrees.y);
    // A unit vector with z up: angles of 90 and 0 give (0, 1, 0), and an elevation of 90 gives (0,
    // 0, 1) whatever the compass angle, up to rounding.
    trMaterials.sunDirection = {std::cos(compass) * std::cos(elevation), std::sin(compass) * std::cos(elevation),
                                std::sin(elevation)};
    return true;
}

void ParseSun(MaterialParser& p) {
    if (!ParseSunNumbers(p.in))
        p.in.Warn("missing parm for 'g3map_sun' keyword in shader '%s'");
}

// A "-" leaves the box as it is, null by default, while a cube map that can't be found becomes the
// black one. The size limits are taken as they stand now, so their keywords count only if they
// come before the sky line.
void ParseSkyBox(MaterialParser& p, std::string_view name, std::string_view which, image_t*& box) {
    if (name == "-")
        return;
    box = trMaterials.assets->FindCubeImage(name, {.wrapType = WRAP_EDGE_CLAMP,
                                                   .minDimension = p.shader.imageMinDimension,
                                                   .maxDimension = p.shader.imageMaxDimension});
    if (!box) {
        p.in.Warn("could not find cubemap '%s' for %s skybox in shader '%s'", name, which);
        box = trImages.blackCubeImage;
    }
}

// All three arguments are required, and "-" counts as one for a box. On false, a box already found
// stays set, but the material isn't marked as a sky.
bool ParseSkyArguments(MaterialParser& p) {
    SkyParms& sky = p.shader.sky;
    std::string_view outer = p.in.Argument();
    if (outer.empty())
        return false;
    ParseSkyBox(p, outer, "outer", sky.outerbox);

    if (!p.in.Numbers({&sky.cloudHeight}))
        return false;
    if (sky.cloudHeight == 0)
        sky.cloudHeight = DEFAULT_CLOUD_HEIGHT;

    std::string_view inner = p.in.Argument();
    if (inner.empty())
        return false;
    ParseSkyBox(p, inner, "inner", sky.innerbox);
    return true;
}

void ParseSkyParms(MaterialParser& p) {
    if (ParseSkyArguments(p))
        p.shader.isSky = trMaterials.hasSkybox = true;
    else
        p.in.Warn("'skyParms' missing parameter in shader '%s'");
}

// Without a colour the material fails; without a depth it only warns. The fog sort is set once
// both are there.
void ParseFogParms(MaterialParser& p) {
    if (!ParseVector(p.in, p.shader.fogParms.color))
        return p.in.Fail();
    if (!p.in.Numbers({&p.shader.fogParms.depthForOpaque}))
        return p.in.Warn("missing parm for 'fogParms' keyword in shader '%s'");
    p.shader.sort = SS_FOG;
    p.in.SkipLine();
}

void ParseCull(MaterialParser& p) {
    std::string_view word = p.in.Argument();
    if (word.empty())
        p.in.Warn("missing cull parms in shader '%s'");
    else if (auto* type = FindByName(CULL_TYPES, word))
        p.shader.cullType = type->value;
    else
        p.in.Warn("invalid cull parm '%s' in shader '%s'", word);
}

void ParseSort(MaterialParser& p) {
    std::string_view word = p.in.Argument();
    if (word.empty())
        return p.in.Warn("missing sort parameter in shader '%s'");
    auto* sort = FindByName(SORTS, word);
    // A number may fall between two names: "12.5" is drawn after "far" (12) and before "medium"
    // (13).
    p.shader.sort = sort ? sort->value : Str::Atof(word);
    // It would have no place in the sorted list.
    if (std::isnan(p.shader.sort))
        p.shader.sort = SS_BAD;
}

// Only the name is stored, under the number of its token, and altShaders is not touched here. A
// second line for the same token replaces the first.
void ParseWhen(MaterialParser& p) {
    std::string_view token = p.in.Argument();
    std::optional<size_t> number = FindAltShaderToken(token);
    if (!number)
        return p.in.Warn("unknown parameter '%s' for 'when' in '%s'", token);
    std::string name = p.in.Word();
    if (name.empty())
        return Log::Warn("missing shader name for 'when'");
    p.builder.alternates[*number] = std::move(name);
}

// The number is optional: the flag is set first, and whether a number was read is not looked at.
void ParsePolygonOffset(MaterialParser& p) {
    p.shader.polygonOffset = true;
    p.in.Numbers({&p.shader.polygonOffsetValue});
}

void MakeDecal(MaterialParser& p) {
    p.shader.polygonOffset = true;
    p.shader.polygonOffsetValue = 1;
    p.shader.sort = SS_DECAL;
}

void MakePortal(MaterialParser& p) {
    p.shader.sort = SS_PORTAL;
    p.shader.isPortal = true;
}

void ParsePortal(MaterialParser& p) {
    MakePortal(p);
    p.in.Numbers({&p.shader.portalRange});
}

// Stronger than "nopicmip", which sets the flag but leaves the filter alone.
void DisableMipmaps(MaterialParser& p) {
    p.shader.noPicMip = true;
    p.shader.filterType = FILTER_LINEAR;
}

void SkipParallax(MaterialParser& p) {
    p.in.Warn(
        "deprecated keyword '%s' in shader '%s', this was a workaround for a design flaw, there is no need for it",
        p.keyword);
    p.in.SkipLine();
}

// The field is a template argument, so each instance is a plain function that fits the keyword
// table. A missing number leaves the limit unchanged, without a warning.
template <int shader_t::*DIMENSION>
void ParseDimension(MaterialParser& p) {
    if (std::string_view number = p.in.Argument(); !number.empty())
        p.shader.*DIMENSION = Str::Atoi(number);
}

template <bool shader_t::*FLAG>
void SetFlag(MaterialParser& p) {
    p.shader.*FLAG = true;
}

void SkipLine(MaterialParser& p) {
    p.in.SkipLine();
}

// For words without arguments. Since it reads nothing, the next word is taken as a keyword of its
// own.
void Ignore(MaterialParser&) {}

// The first matching row wins. Rows hold plain function pointers, so a lambda here can't capture
// anything. Ignored keywords with an argument must still read it, or it would be taken for the
// next keyword.
constexpr MaterialKeyword KEYWORDS[] = {
    {"surfaceParm", [](MaterialParser& p) { ApplySurfaceParm(p.in.Argument(), p.shader); }},
    {"deformVertexes", ParseDeform},
    {"deform", ParseDeform},
    {"g3map_sun", ParseSun},
    {"skyparms", ParseSkyParms},
    {"fogParms", ParseFogParms},
    {"portal", ParsePortal},
    {"mirror", MakePortal},
    {"when", ParseWhen},

    {"sort", ParseSort},
    {"cull", ParseCull},
    {"twoSided", [](MaterialParser& p) { p.shader.cullType = cullType_t::TWO_SIDED; }},
    {"backSided", [](MaterialParser& p) { p.shader.cullType = cullType_t::BACK_SIDED; }},
    {"polygonOffset", ParsePolygonOffset},
    {"DECAL_MACRO", MakeDecal},
    {"DECAL_ALPHATEST_MACRO", MakeDecal},
    {"noShadows", SetFlag<&shader_t::noShadows>},
    {"translucent", SetFlag<&shader_t::translucent>},
    {"forceOpaque", SetFlag<&shader_t::forceOpaque>},
    {"entityMergable", SetFlag<&shader_t::entityMergable>},
    {"noFog", SetFlag<&shader_t::noFog>},

    {"nomipmap", DisableMipmaps},
    {"nomipmaps", DisableMipmaps},
    {"nopicmip", SetFlag<&shader_t::noPicMip>},
    {"fitScreen", SetFlag<&shader_t::fitScreen>},
    {"imageMinDimension", ParseDimension<&shader_t::imageMinDimension>},
    {"imageMaxDimension", ParseDimension<&shader_t::imageMaxDimension>},

    // Accepted, without effect.
    {"description", SkipLine},
    {"renderbump", SkipLine},
    {"guiSurf", SkipLine},
    {"tesssize", SkipLine},
    {"parallax", SkipParallax},
    {"light", [](MaterialParser& p) { p.in.Argument(); }},
    {"implicitMapGL1", [](MaterialParser& p) { p.in.Word(); }},
    {"forceSolid", Ignore},
    {"solid", Ignore},
    {"noFragment", Ignore},
    {"allowcompress", Ignore},
    {"nocompress", Ignore},
};

} // namespace

// The extern declaration in the header gives this external linkage. Without it a namespace-scope
// constexpr would be private to this source, and the parser could not link to it.
constexpr std::span<const MaterialKeyword> materialKeywords = KEYWORDS;

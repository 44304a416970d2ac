/*
 * Parses the body of one material, from its opening to its closing brace, into a MaterialBuilder.
 * ParseShader takes one keyword at a time: a brace opens a stage or ends the material, and
 * anything else goes to ApplyKeyword, which picks a handler by table or prefix. Braced stages and
 * standalone map keywords both append to the same list, in script order. Errors that end the parse
 * are kept in the ScriptReader, so handlers return nothing and the main loop stops at its next
 * check.
 */
#include "engine/renderer/material/material_parser.h"

#include "common/surface_flags.h"
#include "engine/renderer/material/maps.h"
#include "engine/renderer/material/settings.h"
#include "engine/renderer/material/stage_parser.h"
#include "engine/renderer/material/values.h"

namespace {

using enum stageType_t;

/// A keyword that makes a whole stage of the map named after it.
struct StandaloneStage {
    std::string_view name;
    stageType_t type;
    uint32_t stateBits;
    std::string_view advice = "better"; ///< Empty unless the keyword is deprecated.
};

// Gives source * destination + destination, so the reflection brightens what is there: 0.4 over
// 0.5 becomes 0.2 + 0.5 = 0.7, and black changes nothing.
constexpr uint32_t BLEND_REFLECTION = STATE_SRCBLEND_DST_COLOR | STATE_DSTBLEND_ONE;

constexpr StandaloneStage STANDALONE_STAGES[] = {
    {"diffuseMap", DIFFUSEMAP, STATE_DEFAULT},
    {"normalMap", NORMALMAP, STATE_DEFAULT},
    {"bumpMap", NORMALMAP, STATE_DEFAULT, "better use 'normalMap' keyword and"},
    {"specularMap", SPECULARMAP, STATE_DEFAULT},
    {"glowMap", GLOWMAP, STATE_SRCBLEND_ONE | STATE_DSTBLEND_ONE},
    {"reflectionMap", REFLECTIONMAP, STATE_DEFAULT},
    {"reflectionMapBlended", REFLECTIONMAP, BLEND_REFLECTION},
    {"otreflectcube", REFLECTIONMAP, BLEND_REFLECTION, ""},
    {"lightFalloffImage", ATTENUATIONMAP_XZ, STATE_DEFAULT, ""},
};

/// Null, and the material fails, if there is no room.
shaderStage_t* AddStage(MaterialParser& p) {
    // The pointer goes into a vector, so adding another stage may invalidate it. Finish with one
    // stage before asking for the next.
    if (p.shader.stages.size() < MAX_SHADER_STAGES)
        return &p.shader.stages.emplace_back();
    p.in.Fail("too many stages in shader %s");
    return nullptr;
}

/// A stage laid out like the light map shows a light style, unless it is the light map itself.
void AdjustForLightStyles(shaderStage_t& stage) {
    bool adds = (stage.stateBits & STATE_BLEND_BITS) == (STATE_SRCBLEND_SRC_ALPHA | STATE_DSTBLEND_ONE);
    // A light map that isn't added with source alpha stays the plain light map. One that is added
    // becomes STYLELIGHTMAP, and any other type with light map coordinates becomes STYLECOLORMAP.
    if (!stage.tcGenLightmap || (stage.type == LIGHTMAP && !adds))
        return;
    stage.type = stage.type == LIGHTMAP ? STYLELIGHTMAP : STYLECOLORMAP;
    // Replaces whatever the stage's own script said about being active.
    stage.active = LightStylesInUse();
}

void ParseBracedStage(MaterialParser& p) {
    shaderStage_t* stage = AddStage(p);
    if (!stage)
        return;
    // After a failure the half-read stage stays in the list, but ParseShader then returns false.
    ParseStage(p.in, p.shader, *stage);
    if (!p.in.Failed())
        AdjustForLightStyles(*stage);
}

void ParseStandaloneStage(MaterialParser& p, const StandaloneStage& kind) {
    if (!kind.advice.empty()) {
        Log::Warn(
            "deprecated Strovian4 standalone stage '%s' in shader '%s', %s move this line and pack related "
            "textures within one single curly bracket stage pair",
            p.keyword, p.shader.name, kind.advice);
    }
    shaderStage_t* stage = AddStage(p);
    if (!stage)
        return;

    // Filled in before the map is loaded, because the load functions are handed the stage. It
    // stays in the list even if its image is missing.
    stage->active = true;
    stage->type = kind.type;
    stage->rgbGen = colorGen_t::IDENTITY;
    stage->stateBits = kind.stateBits;
    stage->isCubeMap = kind.type == REFLECTIONMAP;
    if (kind.type == REFLECTIONMAP || kind.type == ATTENUATIONMAP_XZ) {
        stage->wrapExplicit = true;
        stage->wrapType = WRAP_EDGE_CLAMP;
    }

    std::optional<std::string> name = ParseMap(p.in);
    if (name && kind.type == NORMALMAP) {
        LoadNormalMap(p.shader, *stage, *name, BUNDLE_COLOR);
        // Comes after the load and yields to a format that is already set. The flip negates the
        // green axis: (0.2, 0.3, 0.9) is used as (0.2, -0.3, 0.9).
        SetNormalFormatIfUnset(*stage, NORMAL_FORMAT_FLIPPED_Y);
    } else if (name) {
        LoadMap(p.shader, *stage, *name, kind.type);
    }
}

// Any other word with this prefix that the keyword table doesn't hold acts like "implicitMap":
// opaque and front sided. Each such line replaces the state, cull type and map of the one before.
void ParseImplicit(MaterialParser& p) {
    bool blend = Str::IsIEqual(p.keyword, "implicitBlend");
    bool mask = Str::IsIEqual(p.keyword, "implicitMask");
    p.builder.implicitStateBits = STATE_DEFAULT;
    if (blend)
        p.builder.implicitStateBits |= STATE_SRCBLEND_SRC_ALPHA | STATE_DSTBLEND_ONE_MINUS_SRC_ALPHA;
    if (mask)
        p.builder.implicitStateBits |= STATE_ATEST_GE_128;
    p.builder.implicitCullType = blend || mask ? cullType_t::TWO_SIDED : cullType_t::FRONT_SIDED;

    std::string image = p.in.Word();
    // The "-" keeps the map name from being empty, so that DefinesAnything counts the keyword even
    // without an image. CutName leaves an extension on the name.
    p.builder.implicitMap = image.empty() ? "-" : CutName(image);
}

void ApplyOstrelleKeyword(MaterialParser& p) {
    const StandaloneStage* stage = FindByName(STANDALONE_STAGES, p.keyword);
    if (!r_otMaterial.Get()) {
        p.in.Warn("disabled Ostrelle shader parameter '%s' in '%s'", p.keyword);
        if (!stage)
            p.in.SkipLine();
    } else if (stage) {
        ParseStandaloneStage(p, *stage);
    } else if (Str::IsIEqual(p.keyword, "otoffsetmapping")) {
        ParseReliefSettings(p);
    } else {
        p.in.Warn("unknown Ostrelle shader parameter '%s' in '%s'", p.keyword);
        p.in.SkipLine();
    }
}

// The order matters. Exact names come first, or "g3map_sun" would be skipped as a map compiler
// word and "implicitMapGL1" taken by ParseImplicit. The "ot" prefix comes before the standalone
// stages, so "otreflectcube" depends on r_otMaterial.
void ApplyKeyword(MaterialParser& p) {
    if (const MaterialKeyword* keyword = FindByName(materialKeywords, p.keyword)) {
        keyword->value(p);
    } else if (Str::IsIPrefix("wez", p.keyword) || Str::IsIPrefix("g3map", p.keyword)) {
        p.in.SkipLine(); // Meant for the map editor and the map compiler.
    } else if (Str::IsIPrefix("implicit", p.keyword)) {
        ParseImplicit(p);
    } else if (Str::IsIPrefix("ot", p.keyword)) {
        ApplyOstrelleKeyword(p);
    } else if (const StandaloneStage* stage = FindByName(STANDALONE_STAGES, p.keyword)) {
        // Last, a bare word may be a wrap type or a surface parameter. Both calls act on the
        // material when they know the word, and only a word unknown to both gets the warning.
        ParseStandaloneStage(p, *stage);
    } else if (!ParseClampType(p.keyword, p.shader.wrapType) && !ApplySurfaceParm(p.keyword, p.shader)) {
        p.in.Warn("unknown general shader parameter '%s' in '%s'", p.keyword);
        p.in.SkipLine();
    }
}

// A body that only sets properties, such as "{ cull none }", defines nothing and makes ParseShader
// return false.
bool DefinesAnything(const MaterialBuilder& builder) {
    const shader_t& shader = builder.shader;
    return !shader.stages.empty() || shader.isSky || shader.forceOpaque || (shader.contentFlags & CONTENTS_FOG) ||
           !builder.implicitMap.empty();
}

} // namespace

// True only if the closing brace is reached without a failure and the material defines something.
// An empty body fails at the first check, so the loop never runs.
bool ParseShader(std::string_view body, MaterialBuilder& builder) {
    MaterialParser p{ScriptReader(body, builder.shader.name), builder};
    if (!p.in.Keyword().starts_with('{'))
        p.in.Fail("no preceding '}' in shader %s");

    while (!p.in.Failed()) {
        p.keyword = p.in.Keyword();
        // An empty keyword means that the text ran out before the closing brace.
        if (p.keyword.empty())
            p.in.Fail("no concluding '}' in shader %s");
        else if (p.keyword.starts_with('}'))
            return DefinesAnything(builder);
        else if (p.keyword.starts_with('{'))
            ParseBracedStage(p);
        else
            ApplyKeyword(p);
    }
    return false;
}

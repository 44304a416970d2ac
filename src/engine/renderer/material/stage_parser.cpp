/*
 * Walks the keywords of one stage block, handing each to a handler that edits the shared
 * StageParser, until the closing brace settles whatever depends on several keywords at once.
 * Render state gathers in the parser's own state word and reaches the stage only at the brace. A
 * handler that fails the reader ends the walk without that last step.
 */
#include "engine/renderer/material/stage_parser.h"

#include "engine/renderer/material/maps.h"
#include "engine/renderer/material/values.h"

namespace {

/// The keywords that only store an expression.
constexpr Named<expression_t shaderStage_t::*> PARAMETERS[] = {
    {"if", &shaderStage_t::ifExp},
    {"specularExponentMin", &shaderStage_t::specularExponentMinExp},
    {"specularExponentMax", &shaderStage_t::specularExponentMaxExp},
    {"refractionIndex", &shaderStage_t::refractionIndexExp},
    {"fresnelPower", &shaderStage_t::fresnelPowerExp},
    {"fresnelScale", &shaderStage_t::fresnelScaleExp},
    {"fresnelBias", &shaderStage_t::fresnelBiasExp},
    {"normalIntensity", &shaderStage_t::normalIntensityExp},
    {"fogDensity", &shaderStage_t::fogDensityExp},
    {"depthScale", &shaderStage_t::depthScaleExp},
    {"deformMagnitude", &shaderStage_t::deformMagnitudeExp},
};

// Tables of handlers come first, then the plain expressions, then the clamp words. An unknown
// keyword takes the rest of its line with it, so that its arguments are not read as keywords.
void ApplyKeyword(StageParser& p) {
    for (auto keywords : {stageImageKeywords, stageStateKeywords, stageColorKeywords, stageCoordinateKeywords}) {
        if (const StageKeyword* keyword = FindByName(keywords, p.keyword))
            return keyword->value(p);
    }

    if (auto* parameter = FindByName(PARAMETERS, p.keyword)) {
        p.stage.*parameter->value = ParseExpression(p.in);
    } else if (ParseClampType(p.keyword, p.stage.wrapType)) {
        p.stage.wrapExplicit = true;
    } else {
        p.in.Warn("unknown shader stage parameter '%s' in shader '%s'", p.keyword);
        p.in.SkipLine();
    }
}

void CloseStage(StageParser& p) {
    shaderStage_t& stage = p.stage;
    stage.active = true;

    bool shiny = stage.collapseType == collapseType_t::PHONG || stage.collapseType == collapseType_t::PBR;
    if (stage.type == stageType_t::COLORMAP && shiny)
        stage.type = stageType_t::COLLAPSE_COLORMAP;

    // Without an rgbGen the source factor decides: 'blend add' has GL_ONE as its source and gets
    // IDENTITY_LIGHTING, 'blend filter' has GL_DST_COLOR and gets IDENTITY.
    if (stage.rgbGen == colorGen_t::UNSET) {
        uint32_t source = p.stateBits & STATE_SRCBLEND_BITS;
        bool emits = source == 0 || source == STATE_SRCBLEND_ONE || source == STATE_SRCBLEND_SRC_ALPHA;
        stage.rgbGen = emits ? colorGen_t::IDENTITY_LIGHTING : colorGen_t::IDENTITY;
    }

    // One times source plus zero times destination is plain overwriting, so the blend bits are
    // dropped and depth writes switched on, even after 'maskDepth'. This must precede the depth
    // fade check, which looks at the depth bit.
    if ((p.stateBits & STATE_BLEND_BITS) == (STATE_SRCBLEND_ONE | STATE_DSTBLEND_ZERO))
        p.SetState(STATE_BLEND_BITS, STATE_DEPTHMASK_TRUE);
    if (p.stateBits & STATE_ATEST_BITS)
        p.shader.hasAlphaTest = true;
    if (stage.depthFade && (p.stateBits & STATE_DEPTHMASK_TRUE)) {
        p.in.Warn("depth fade conflicts with depth mask in shader '%s'");
        stage.depthFade = false;
    }
    stage.stateBits = p.stateBits;

    // Needs the final stage type, hence its place at the end. The stage is already marked active
    // if loading fails, so only the reader's failure tells that it is unusable.
    if (!p.delayedMap.empty() && !LoadMap(p.shader, stage, p.delayedMap, stage.type))
        p.in.Fail();
}

} // namespace

void ParseStage(ScriptReader& in, shader_t& shader, shaderStage_t& stage) {
    StageParser p{in, shader, stage};
    while (!in.Failed()) {
        p.keyword = in.Keyword();
        if (p.keyword.empty()) {
            Log::Warn("no matching '}' found");
            return in.Fail();
        }
        if (p.keyword == "}")
            return CloseStage(p);
        ApplyKeyword(p);
    }
}

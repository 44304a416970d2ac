// The stage keywords that choose the kind of stage and its blend, alpha and depth state.

#include "engine/renderer/material/maps.h"
#include "engine/renderer/material/settings.h"
#include "engine/renderer/material/stage_parser.h"
#include "engine/renderer/material/values.h"

namespace {

using enum stageType_t;

// 'none' does not mean that blending is off: source times zero plus destination times one leaves
// the framebuffer colour as it was.
constexpr Named<uint32_t> BLEND_MODES[] = {
    {"add", STATE_SRCBLEND_ONE | STATE_DSTBLEND_ONE},
    {"filter", STATE_SRCBLEND_DST_COLOR | STATE_DSTBLEND_ZERO},
    {"modulate", STATE_SRCBLEND_DST_COLOR | STATE_DSTBLEND_ZERO},
    {"blend", STATE_SRCBLEND_SRC_ALPHA | STATE_DSTBLEND_ONE_MINUS_SRC_ALPHA},
    {"none", STATE_SRCBLEND_ZERO | STATE_DSTBLEND_ONE},
};

// In both tables the first row stands in for an unknown name.
constexpr Named<uint32_t> SOURCE_FACTORS[] = {
    {"GL_ONE", STATE_SRCBLEND_ONE},
    {"GL_ZERO", STATE_SRCBLEND_ZERO},
    {"GL_DST_COLOR", STATE_SRCBLEND_DST_COLOR},
    {"GL_ONE_MINUS_DST_COLOR", STATE_SRCBLEND_ONE_MINUS_DST_COLOR},
    {"GL_SRC_ALPHA", STATE_SRCBLEND_SRC_ALPHA},
    {"GL_ONE_MINUS_SRC_ALPHA", STATE_SRCBLEND_ONE_MINUS_SRC_ALPHA},
    {"GL_DST_ALPHA", STATE_SRCBLEND_DST_ALPHA},
    {"GL_ONE_MINUS_DST_ALPHA", STATE_SRCBLEND_ONE_MINUS_DST_ALPHA},
    {"GL_SRC_ALPHA_SATURATE", STATE_SRCBLEND_ALPHA_SATURATE},
};
constexpr Named<uint32_t> DESTINATION_FACTORS[] = {
    {"GL_ONE", STATE_DSTBLEND_ONE},
    {"GL_ZERO", STATE_DSTBLEND_ZERO},
    {"GL_SRC_ALPHA", STATE_DSTBLEND_SRC_ALPHA},
    {"GL_ONE_MINUS_SRC_ALPHA", STATE_DSTBLEND_ONE_MINUS_SRC_ALPHA},
    {"GL_DST_ALPHA", STATE_DSTBLEND_DST_ALPHA},
    {"GL_ONE_MINUS_DST_ALPHA", STATE_DSTBLEND_ONE_MINUS_DST_ALPHA},
    {"GL_SRC_COLOR", STATE_DSTBLEND_SRC_COLOR},
    {"GL_ONE_MINUS_SRC_COLOR", STATE_DSTBLEND_ONE_MINUS_SRC_COLOR},
};

constexpr Named<uint32_t> ALPHA_FUNCTIONS[] = {
    {"GT0", STATE_ATEST_GT_0},     {"LT128", STATE_ATEST_LT_128}, {"GE128", STATE_ATEST_GE_128},
    {"LTENT", STATE_ATEST_LT_ENT}, {"GTENT", STATE_ATEST_GT_ENT},
};

// 'lequal' is the state without a depth function bit, so choosing it just clears the field.
constexpr Named<uint32_t> DEPTH_FUNCTIONS[] = {{"lequal", 0}, {"equal", STATE_DEPTHFUNC_EQUAL}};

/// The kinds that are better packed into one stage. "blend" names them as well as "stage".
constexpr Named<stageType_t> PACKABLE_KINDS[] = {
    {"diffuseMap", DIFFUSEMAP},   {"normalMap", NORMALMAP},     {"bumpMap", NORMALMAP},
    {"specularMap", SPECULARMAP}, {"physicalMap", PHYSICALMAP}, {"glowMap", GLOWMAP},
};

constexpr Named<stageType_t> OTHER_KINDS[] = {
    {"reflectionMap", REFLECTIONMAP},
    {"refractionMap", REFRACTIONMAP},
    {"dispersionMap", DISPERSIONMAP},
    {"skyboxMap", SKYBOXMAP},
    {"screenMap", SCREENMAP},
    {"portalMap", PORTALMAP},
    {"heathazeMap", HEATHAZEMAP},
    {"liquidMap", LIQUIDMAP},
    {"attenuationMapXY", ATTENUATIONMAP_XY},
    {"attenuationMapZ", ATTENUATIONMAP_XZ},
};

// 'bumpMap' is an alias in the table of kinds, so its advice is to write 'normalMap' as the
// keyword, while the other kinds can serve as keywords under their own name.
void WarnOfUnpackedMap(const ScriptReader& in, std::string_view syntax, std::string_view kind) {
    Log::Warn(
        "deprecated %s parameter '%s' in shader '%s', better use %s in place of 'map' keyword and pack related "
        "textures within the same stage",
        syntax, kind, in.MaterialName(), Str::IsIEqual(kind, "bumpMap") ? "'normalMap' keyword" : "it");
}

// Both 'stage' and 'blend' set the kind through here, so these three kinds get their normal format
// handled whichever keyword named them.
void SetKind(shaderStage_t& stage, stageType_t type) {
    stage.type = type;
    if (type == NORMALMAP || type == HEATHAZEMAP || type == LIQUIDMAP)
        SetNormalFormatIfUnset(stage, NORMAL_FORMAT_FLIPPED_Y);
}

void ParseKind(StageParser& p) {
    std::string_view word = p.in.Argument();
    if (word.empty())
        return p.in.Warn("missing parameters for stage in shader '%s'");

    // The packable table is searched first and its result kept apart, because a hit there also
    // earns the packing warning. 'reflectionMap' sits in the other table and is added to that
    // warning by the condition below.
    auto* packable = FindByName(PACKABLE_KINDS, word);
    auto* kind = packable ? packable : FindByName(OTHER_KINDS, word);
    if (!kind)
        return p.in.Warn("unknown stage parameter '%s' in shader '%s'", word);
    if (packable || kind->value == REFLECTIONMAP)
        WarnOfUnpackedMap(p.in, "Vessk stage", word);
    SetKind(p.stage, kind->value);
}

// The warning promises GL_ONE, so that row must stay first in both factor tables.
uint32_t BlendFactor(const ScriptReader& in, std::span<const Named<uint32_t>> factors, std::string_view name) {
    if (auto* factor = FindByName(factors, name))
        return factor->value;
    in.Warn("unknown blend mode '%s' in shader '%s', substituting GL_ONE", name);
    return factors.front().value;
}

/// False if an argument is missing.
bool ParseBlendArguments(StageParser& p) {
    // The first word is tried as a mode, then as a map kind, and only then as a source factor, the
    // one case that asks for a second word. A map kind changes the stage type and leaves the blend
    // bits as they are.
    std::string_view word = p.in.Argument();
    if (word.empty())
        return false;

    if (auto* mode = FindByName(BLEND_MODES, word)) {
        p.SetState(STATE_BLEND_BITS, mode->value);
    } else if (auto* kind = FindByName(PACKABLE_KINDS, word)) {
        WarnOfUnpackedMap(p.in, "Strovian4 blend", word);
        SetKind(p.stage, kind->value);
    } else {
        // The source is stored before the destination is read. If the line ends in between, the
        // new source stays beside the old destination, and ParseBlend returns before it touches
        // the depth mask.
        p.SetState(STATE_SRCBLEND_BITS, BlendFactor(p.in, SOURCE_FACTORS, word));
        word = p.in.Argument();
        // The comma is optional: 'GL_ONE , GL_ZERO' and 'GL_ONE GL_ZERO' give the same state.
        if (word == ",")
            word = p.in.Argument();
        if (word.empty())
            return false;
        p.SetState(STATE_DSTBLEND_BITS, BlendFactor(p.in, DESTINATION_FACTORS, word));
    }
    return true;
}

void ParseBlend(StageParser& p) {
    if (!ParseBlendArguments(p))
        return p.in.Warn("missing parm for blend in shader '%s'");

    uint32_t source = p.stateBits & STATE_SRCBLEND_BITS;
    uint32_t destination = p.stateBits & STATE_DSTBLEND_BITS;
    // GL_SRC_ALPHA with GL_ONE_MINUS_SRC_ALPHA counts as blending. GL_ONE with GL_ZERO merely
    // overwrites and does not, nor does a state in which either field is still 0.
    bool blends = source && destination && (source != STATE_SRCBLEND_ONE || destination != STATE_DSTBLEND_ZERO);
    // The kind is judged as it stands at this keyword: a 'stage' keyword further down does not
    // bring the depth mask back.
    stageType_t type = p.stage.type;
    bool showsColor = type == COLORMAP || type == DIFFUSEMAP || type == COLLAPSE_COLORMAP ||
                      type == COLLAPSE_DIFFUSEMAP || p.stage.collapseType != collapseType_t::NONE;
    // 'depthwrite' wins over this in either order: written earlier it has set the explicit mark,
    // written later it sets the bit again.
    if (blends && showsColor && !p.depthMaskExplicit)
        p.SetState(STATE_DEPTHMASK_TRUE, 0);
}

void ParseAlphaFunc(StageParser& p) {
    std::string_view word = p.in.Argument();
    if (word.empty())
        return p.in.Fail("missing parameter for 'alphaFunc' keyword in shader '%s'");

    auto* function = FindByName(ALPHA_FUNCTIONS, word);
    // Unlike a missing name, an invalid one does not fail the stage but switches the alpha test
    // off. The field is written before the GT0 cases, since the first of them replaces it again.
    p.SetState(STATE_ATEST_BITS, function ? function->value : STATE_ATEST_NONE);
    if (!function) {
        // r_otBlend is asked first: with it on, GT0 becomes GE128 whatever r_otMaterial says. With
        // only r_otMaterial on, GT0 stays and the warning just reports that.
        p.in.Warn("invalid alphaFunc name '%s' in shader '%s'", word);
    } else if (function->value == STATE_ATEST_GT_0 && r_otBlend.Get()) {
        p.in.Warn(
            "alphaFunc 'GT0' will be replaced by 'GE128' in shader '%s' because r_otBlend compatibility layer is "
            "enabled");
        p.SetState(STATE_ATEST_BITS, STATE_ATEST_GE_128);
    } else if (function->value == STATE_ATEST_GT_0 && r_otMaterial.Get()) {
        p.in.Warn(
            "alphaFunc 'GT0' will not be replaced by 'GE128' in shader '%s' because r_otBlend compatibility "
            "layer is disabled");
    }
}

// The test bits are set even if the expression comes out empty, and they are what makes CloseStage
// mark the shader as alpha tested. A later 'alphaFunc' replaces the bits but not the expression.
void ParseAlphaTest(StageParser& p) {
    p.stage.alphaTestExp = ParseExpression(p.in);
    p.SetState(STATE_ATEST_BITS, STATE_ATEST_GE_128);
}

// A missing name fails the stage, while an unknown one only warns and keeps the depth function
// chosen so far.
void ParseDepthFunc(StageParser& p) {
    std::string_view word = p.in.Argument();
    if (word.empty())
        p.in.Fail("missing parameter for 'depthfunc' keyword in shader '%s'");
    else if (auto* function = FindByName(DEPTH_FUNCTIONS, word))
        p.SetState(STATE_DEPTHFUNC_BITS, function->value);
    else
        p.in.Warn("unknown depthfunc '%s' in shader '%s'", word);
}

void ParseDepthFade(StageParser& p) {
    if (!p.in.Numbers({&p.stage.depthFadeValue}))
        return p.in.Fail("missing parameter for 'depthFade' keyword in shader '%s'");
    p.stage.depthFade = true;
    // 'depthFade 0' or a negative value becomes 1 and the fade stays on. CloseStage still turns it
    // off if the stage ends up writing depth.
    if (p.stage.depthFadeValue <= 0) {
        p.in.Warn("depthFade parameter <= 0 in '%s'");
        p.stage.depthFadeValue = 1;
    }
}

// Only 'on' keeps the fog. Any other word turns it off without a warning, and a missing one
// changes nothing.
void ParseFog(StageParser& p) {
    std::string_view word = p.in.Argument();
    if (word.empty())
        p.in.Warn("missing parm for fog in shader '%s'");
    else
        p.stage.noFog = !Str::IsIEqual(word, "on");
}

template <bool WRITE>
void SetDepthWrite(StageParser& p) {
    // Only 'depthwrite' leaves the mark that stops ParseBlend from clearing the bit. 'maskDepth'
    // needs none, since ParseBlend can only clear the bit as well, and it takes back a mark set
    // earlier.
    p.SetState(STATE_DEPTHMASK_TRUE, WRITE ? STATE_DEPTHMASK_TRUE : 0);
    p.depthMaskExplicit = WRITE;
}

// Bits are only added, so the mask keywords add up: 'maskRed' followed by 'maskBlue' blocks both
// channels. A set mask bit stands for a channel that is not written.
template <uint32_t BITS>
void AddState(StageParser& p) {
    p.stateBits |= BITS;
}

// 'ignoreAlphaTest' sets the depth function to 0, the same as 'lequal', and leaves the alpha test
// bits alone.
constexpr StageKeyword KEYWORDS[] = {
    {"stage", ParseKind},
    {"blendfunc", ParseBlend},
    {"blend", ParseBlend},
    {"alphaFunc", ParseAlphaFunc},
    {"alphaTest", ParseAlphaTest},
    {"depthfunc", ParseDepthFunc},
    {"ignoreAlphaTest", [](StageParser& p) { p.SetState(STATE_DEPTHFUNC_BITS, 0); }},
    {"depthwrite", SetDepthWrite<true>},
    {"maskDepth", SetDepthWrite<false>},
    {"maskRed", AddState<STATE_REDMASK_FALSE>},
    {"maskGreen", AddState<STATE_GREENMASK_FALSE>},
    {"maskBlue", AddState<STATE_BLUEMASK_FALSE>},
    {"maskAlpha", AddState<STATE_ALPHAMASK_FALSE>},
    {"maskColor", AddState<STATE_COLORMASK_BITS & ~STATE_ALPHAMASK_FALSE>},
    {"maskColorAlpha", AddState<STATE_COLORMASK_BITS>},
    {"wireFrame", AddState<STATE_POLYMODE_LINE>},
    {"depthFade", ParseDepthFade},
    {"fog", ParseFog},
};

} // namespace

// The extern declaration in the header gives this constant external linkage. Without that include
// it would be private to this file, and ApplyKeyword would not link.
constexpr std::span<const StageKeyword> stageStateKeywords = KEYWORDS;

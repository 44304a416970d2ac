// The stage keywords that choose how colour and alpha are generated.

#include "common/saturate.h"
#include "engine/renderer/material/stage_parser.h"
#include "engine/renderer/material/values.h"

namespace {

// Several words share a value, so ParseRgbGen has to compare the name where "vertex" and
// "lightingDiffuse" do more than their synonyms.
constexpr Named<colorGen_t> COLOR_GENERATORS[] = {
    {"wave", colorGen_t::WAVEFORM},
    {"const", colorGen_t::CONST},
    {"identity", colorGen_t::IDENTITY},
    {"identityLighting", colorGen_t::IDENTITY_LIGHTING},
    {"lightingDiffuse", colorGen_t::IDENTITY_LIGHTING},
    {"entity", colorGen_t::ENTITY},
    {"oneMinusEntity", colorGen_t::ONE_MINUS_ENTITY},
    {"vertex", colorGen_t::VERTEX},
    {"exactVertex", colorGen_t::VERTEX},
    {"oneMinusVertex", colorGen_t::ONE_MINUS_VERTEX},
};

constexpr Named<alphaGen_t> ALPHA_GENERATORS[] = {
    {"wave", alphaGen_t::WAVEFORM},
    {"const", alphaGen_t::CONST},
    {"identity", alphaGen_t::IDENTITY},
    {"entity", alphaGen_t::ENTITY},
    {"oneMinusEntity", alphaGen_t::ONE_MINUS_ENTITY},
    {"vertex", alphaGen_t::VERTEX},
    {"oneMinusVertex", alphaGen_t::ONE_MINUS_VERTEX},
    {"portal", alphaGen_t::PORTAL},
};

/// Truncates, and wraps outside 0 to 1.
uint8_t ToByte(float value) {
    // 0.5 gives 127.5 and so 127; 1.5 gives 382, which wraps to 126; -0.1 gives -25, which wraps
    // to 231.
    return static_cast<uint8_t>(SaturateCast<int>(value * 255));
}

/// Vertex colours bring their alpha along, unless the stage has chosen another.
template <colorGen_t COLOR, alphaGen_t ALPHA>
void UseVertexColors(StageParser& p) {
    p.stage.rgbGen = COLOR;
    // IDENTITY is the initial value of alphaGen, so it stands here for a stage that has not
    // chosen.
    if (p.stage.alphaGen == alphaGen_t::IDENTITY)
        p.stage.alphaGen = ALPHA;
}

void ParseRgbGen(StageParser& p) {
    std::string_view word = p.in.Argument();
    if (word.empty())
        return p.in.Warn("missing parameters for rgbGen in shader '%s'");
    auto* generator = FindByName(COLOR_GENERATORS, word);
    if (!generator)
        return p.in.Warn("unknown rgbGen parameter '%s' in shader '%s'", word);

    p.stage.rgbGen = generator->value;
    if (generator->value == colorGen_t::WAVEFORM) {
        ParseWaveForm(p.in, p.stage.rgbWave);
    } else if (generator->value == colorGen_t::CONST) {
        Vec3 color(0);
        ParseVector(p.in, color);
        // The fourth byte is carried over because "alphaGen const" keeps its value there, and the
        // two keywords may come in either order.
        p.stage.constantColor = {ToByte(color.x), ToByte(color.y), ToByte(color.z), p.stage.constantColor.back()};
    } else if (generator->name == "vertex") {
        // "exactVertex" has the same value but must leave alpha alone, hence the test by name. The
        // name is the table's spelling, not the script's.
        UseVertexColors<colorGen_t::VERTEX, alphaGen_t::VERTEX>(p);
    } else if (generator->name == "lightingDiffuse") {
        // Besides choosing the colour, this word makes the whole stage a diffuse map.
        p.stage.type = stageType_t::DIFFUSEMAP;
    }
}

void ParseAlphaGen(StageParser& p) {
    std::string_view word = p.in.Argument();
    if (word.empty())
        return p.in.Warn("missing parameters for alphaGen in shader '%s'");
    // This word is not in the table; without the test it would be reported as unknown.
    if (Str::IsIEqual(word, "lightingSpecular"))
        return p.in.Warn("alphaGen lightingSpecular keyword not supported in shader '%s'");
    auto* generator = FindByName(ALPHA_GENERATORS, word);
    if (!generator)
        return p.in.Warn("unknown alphaGen parameter '%s' in shader '%s'", word);

    p.stage.alphaGen = generator->value;
    if (generator->value == alphaGen_t::WAVEFORM) {
        ParseWaveForm(p.in, p.stage.alphaWave);
    } else if (generator->value == alphaGen_t::CONST) {
        // A missing number counts as 0. The colour bytes stay as they are.
        p.stage.constantColor.back() = ToByte(p.in.Number().value_or(0));
    } else if (generator->value == alphaGen_t::PORTAL) {
        p.stage.type = stageType_t::PORTALMAP;
        // The range is optional, so the result is ignored: without a number portalRange is
        // unchanged. It belongs to the material and not to the stage, so a later portal stage with
        // a number overwrites it.
        p.in.Numbers({&p.shader.portalRange});
    }
}

void ParseRgb(StageParser& p) {
    p.stage.rgbExp = ParseExpression(p.in);
    p.stage.rgbGen = colorGen_t::CUSTOM_RGB;
}

// The member pointer lets one function serve red, green and blue. The generator covers all three
// channels, so a stage that gives only "red" still switches to CUSTOM_CHANNELS, with the other two
// expressions as they were.
template <expression_t shaderStage_t::*CHANNEL>
void ParseChannel(StageParser& p) {
    p.stage.*CHANNEL = ParseExpression(p.in);
    p.stage.rgbGen = colorGen_t::CUSTOM_CHANNELS;
}

void ParseAlpha(StageParser& p) {
    p.stage.alphaExp = ParseExpression(p.in);
    p.stage.alphaGen = alphaGen_t::CUSTOM;
}

// Each call goes on reading where the last one stopped, so the order of these calls is the order
// of the expressions in the script: red, green, blue, alpha.
void ParseColor(StageParser& p) {
    ParseChannel<&shaderStage_t::redExp>(p);
    ParseChannel<&shaderStage_t::greenExp>(p);
    ParseChannel<&shaderStage_t::blueExp>(p);
    ParseAlpha(p);
}

void UseEntityColor(StageParser& p) {
    p.stage.rgbGen = colorGen_t::ENTITY;
    p.stage.alphaGen = alphaGen_t::ENTITY;
}

// These handlers write the same rgbGen and alphaGen fields, so the later keyword in a stage
// generally wins: "rgb" after "rgbGen const" leaves CUSTOM_RGB. The exception is alpha from vertex
// colours, which gives way to an earlier choice.
constexpr StageKeyword KEYWORDS[] = {
    {"rgbGen", ParseRgbGen},
    {"alphaGen", ParseAlphaGen},
    {"rgb", ParseRgb},
    {"red", ParseChannel<&shaderStage_t::redExp>},
    {"green", ParseChannel<&shaderStage_t::greenExp>},
    {"blue", ParseChannel<&shaderStage_t::blueExp>},
    {"alpha", ParseAlpha},
    {"color", ParseColor},
    {"colored", UseEntityColor},
    {"vertexColor", UseVertexColors<colorGen_t::VERTEX, alphaGen_t::VERTEX>},
    {"inverseVertexColor", UseVertexColors<colorGen_t::ONE_MINUS_VERTEX, alphaGen_t::ONE_MINUS_VERTEX>},
};

} // namespace

// The table itself stays private to this file; the span is a view of it and remains valid because
// the array has static storage.
constexpr std::span<const StageKeyword> stageColorKeywords = KEYWORDS;

// The stage keywords that choose how colour and alpha are generated.

#include "common/saturate.h"
#include "engine/renderer/material/stage_parser.h"
#include "engine/renderer/material/values.h"

namespace {

constexpr Named<colorGen_t> COLOR_GENERATORS[] = {
    {"wave", colorGen_t::Waveform},
    {"const", colorGen_t::Const},
    {"identity", colorGen_t::Identity},
    {"identityLighting", colorGen_t::IdentityLighting},
    {"lightingDiffuse", colorGen_t::IdentityLighting},
    {"entity", colorGen_t::Entity},
    {"oneMinusEntity", colorGen_t::OneMinusEntity},
    {"vertex", colorGen_t::Vertex},
    {"exactVertex", colorGen_t::Vertex},
    {"oneMinusVertex", colorGen_t::OneMinusVertex},
};

constexpr Named<alphaGen_t> ALPHA_GENERATORS[] = {
    {"wave", alphaGen_t::Waveform},
    {"const", alphaGen_t::Const},
    {"identity", alphaGen_t::Identity},
    {"entity", alphaGen_t::Entity},
    {"oneMinusEntity", alphaGen_t::OneMinusEntity},
    {"vertex", alphaGen_t::Vertex},
    {"oneMinusVertex", alphaGen_t::OneMinusVertex},
    {"portal", alphaGen_t::Portal},
};

/// Truncates, and wraps outside 0 to 1.
uint8_t ToByte(float value) {
    return static_cast<uint8_t>(SaturateCast<int>(value * 255));
}

/// Vertex colours bring their alpha along, unless the stage has chosen another.
template <colorGen_t COLOR, alphaGen_t ALPHA>
void UseVertexColors(StageParser& p) {
    p.stage.rgbGen = COLOR;
    if (p.stage.alphaGen == alphaGen_t::Identity)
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
    if (generator->value == colorGen_t::Waveform) {
        ParseWaveForm(p.in, p.stage.rgbWave);
    } else if (generator->value == colorGen_t::Const) {
        Vec3 color(0);
        ParseVector(p.in, color);
        p.stage.constantColor = {ToByte(color.x), ToByte(color.y), ToByte(color.z), p.stage.constantColor.back()};
    } else if (generator->name == "vertex") {
        UseVertexColors<colorGen_t::Vertex, alphaGen_t::Vertex>(p);
    } else if (generator->name == "lightingDiffuse") {
        p.stage.type = stageType_t::DIFFUSEMAP;
    }
}

void ParseAlphaGen(StageParser& p) {
    std::string_view word = p.in.Argument();
    if (word.empty())
        return p.in.Warn("missing parameters for alphaGen in shader '%s'");
    if (Str::IsIEqual(word, "lightingSpecular"))
        return p.in.Warn("alphaGen lightingSpecular keyword not supported in shader '%s'");
    auto* generator = FindByName(ALPHA_GENERATORS, word);
    if (!generator)
        return p.in.Warn("unknown alphaGen parameter '%s' in shader '%s'", word);

    p.stage.alphaGen = generator->value;
    if (generator->value == alphaGen_t::Waveform) {
        ParseWaveForm(p.in, p.stage.alphaWave);
    } else if (generator->value == alphaGen_t::Const) {
        p.stage.constantColor.back() = ToByte(p.in.Number().value_or(0));
    } else if (generator->value == alphaGen_t::Portal) {
        p.stage.type = stageType_t::PORTALMAP;
        p.in.Numbers({&p.shader.portalRange});
    }
}

void ParseRgb(StageParser& p) {
    p.stage.rgbExp = ParseExpression(p.in);
    p.stage.rgbGen = colorGen_t::CustomRgb;
}

template <expression_t shaderStage_t::*CHANNEL>
void ParseChannel(StageParser& p) {
    p.stage.*CHANNEL = ParseExpression(p.in);
    p.stage.rgbGen = colorGen_t::CustomChannels;
}

void ParseAlpha(StageParser& p) {
    p.stage.alphaExp = ParseExpression(p.in);
    p.stage.alphaGen = alphaGen_t::Custom;
}

void ParseColor(StageParser& p) {
    ParseChannel<&shaderStage_t::redExp>(p);
    ParseChannel<&shaderStage_t::greenExp>(p);
    ParseChannel<&shaderStage_t::blueExp>(p);
    ParseAlpha(p);
}

void UseEntityColor(StageParser& p) {
    p.stage.rgbGen = colorGen_t::Entity;
    p.stage.alphaGen = alphaGen_t::Entity;
}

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
    {"vertexColor", UseVertexColors<colorGen_t::Vertex, alphaGen_t::Vertex>},
    {"inverseVertexColor", UseVertexColors<colorGen_t::OneMinusVertex, alphaGen_t::OneMinusVertex>},
};

} // namespace

constexpr std::span<const StageKeyword> stageColorKeywords = KEYWORDS;

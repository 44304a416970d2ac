// The keywords that move a surface, or seem to: vertex deforms and relief mapping.

#include <algorithm>
#include <cmath>

#include "engine/renderer/material/material_parser.h"
#include "engine/renderer/material/values.h"

namespace {

// Stands in for the inverse of a wave divisor of 0, which would be infinite and make CanBeDrawn
// turn the step down.
constexpr float SPREAD_FOR_ZERO_DIVISOR = 100;

constexpr Named<int> AUTOSPRITE_MODES[] = {{"autosprite", 1}, {"sprite", 1}, {"autosprite2", 2}};

/// Whether each mode switches relief mapping off.
constexpr Named<bool> RELIEF_MODES[] = {
    {"none", true},    {"disable", true}, {"off", true}, {"default", false},
    {"normal", false}, {"relief", false}, {"-", false},  {"linear", false},
};

/// The offset bias is base - value / divisor.
constexpr struct {
    std::string_view name;
    float base;
    // Brings the value to the scale of the base: "match8 51" gives 1 - 51 / 255 = 0.8, while "bias
    // 0.2" gives 0 - 0.2 / 1 = -0.2.
    float divisor;
} RELIEF_BIASES[] = {{"bias", 0, 1}, {"match", 1, 1}, {"match8", 1, 255}, {"match16", 1, 65535}};

/// The kind stays NONE unless the step's own numbers are all there.
deformStage_t ParseDeformStep(ScriptReader& in, std::string_view subtype) {
    deformStage_t step;
    auto is = [subtype](std::string_view name) { return Str::IsIEqual(subtype, name); };
    // Reads straight into the fields and sets the kind only if all the numbers were there. Flare
    // passes NONE, so its step has no kind even when its size is given.
    auto read = [&](DeformKind kind, std::initializer_list<float*> numbers, std::string_view what = "parm") {
        if (in.Numbers(numbers))
            step.kind = kind;
        else
            in.Warn("missing deformVertexes %s in shader '%s'", what);
    };

    float divisor = 0;
    Vec3& vector = step.moveVector;
    if (is("wave"))
        read(DeformKind::WAVE, {&divisor});
    else if (is("normal"))
        read(DeformKind::NORMAL, {&step.wave.amplitude, &step.wave.frequency});
    else if (is("bulge"))
        read(DeformKind::BULGE, {&step.bulgeWidth, &step.bulgeHeight, &step.bulgeSpeed}, "bulge parm");
    else if (is("move"))
        read(DeformKind::MOVE, {&vector.x, &vector.y, &vector.z});
    else if (is("rotgrow"))
        read(DeformKind::ROTGROW, {&vector.x, &vector.y, &vector.z});
    else if (is("flare"))
        read(DeformKind::NONE, {&step.flareSize}, "flare parm");
    else
        in.Warn("unknown deformVertexes subtype '%s' found in shader '%s'", subtype);

    // The script gives a divisor, but the step keeps its inverse: "wave 100" yields a spread of
    // 0.01. A wave without its number has no kind and skips this, so it gets no second warning
    // about the divisor.
    if (step.kind == DeformKind::WAVE) {
        if (divisor == 0)
            in.Warn("illegal div value of 0 in deformVertexes command for shader '%s'");
        step.spread = divisor == 0 ? SPREAD_FOR_ZERO_DIVISOR : 1 / divisor;
    }
    // The wave form follows the step's own numbers, so it can be read only now. A normal step
    // takes just an amplitude and a frequency, without a function.
    if (step.kind == DeformKind::WAVE || step.kind == DeformKind::MOVE)
        ParseWaveForm(in, step.wave);
    return step;
}

/// A wave without its function, or a number too large for the deform shader to write, would keep the shader from
/// compiling.
bool CanBeDrawn(const deformStage_t& step) {
    bool waves = step.kind == DeformKind::WAVE || step.kind == DeformKind::MOVE;
    const waveForm_t& wave = step.wave;
    // Checked whatever the kind. A divisor very near zero is caught here too: 1 / 1e-39 is beyond
    // the largest float, about 3.4e38, so the spread becomes infinite.
    const float numbers[] = {step.moveVector.x, step.moveVector.y, step.moveVector.z, wave.base,
                             wave.amplitude,    wave.phase,        wave.frequency,    step.spread,
                             step.bulgeWidth,   step.bulgeHeight,  step.bulgeSpeed};
    return (!waves || wave.func != genFunc_t::NONE) &&
           std::all_of(std::begin(numbers), std::end(numbers), [](float number) { return std::isfinite(number); });
}

} // namespace

void ParseDeform(MaterialParser& p) {
    std::string_view subtype = p.in.Argument();
    // The limit is tested before a step is parsed, so the list never outgrows MAX_SHADER_DEFORMS.
    // An autosprite word sets a mode, the last one winning, and takes no place in the list.
    if (subtype.empty())
        p.in.Warn("missing deform parm in shader '%s'");
    else if (p.shader.deforms.size() == MAX_SHADER_DEFORMS)
        p.in.Warn("MAX_SHADER_DEFORMS in '%s'");
    else if (auto* mode = FindByName(AUTOSPRITE_MODES, subtype))
        p.shader.autoSpriteMode = mode->value;
    else if (deformStage_t step = ParseDeformStep(p.in, subtype); CanBeDrawn(step))
        p.shader.deforms.push_back(step);
    else
        p.in.Warn("ignoring deformVertexes %s without a wave function or with a number out of range in shader '%s'",
                  subtype);
}

// The order is mode, depth scale, then an optional bias name with its value. An unknown word drops
// the rest of the line, so that its leftovers are not read as keywords.
void ParseReliefSettings(MaterialParser& p) {
    auto warn = [&p](std::string_view problem) {
        p.in.Warn("%s parm for otoffsetmapping keyword in shader '%s'", problem);
    };

    auto* mode = FindByName(RELIEF_MODES, p.in.Argument());
    if (!mode) {
        warn("invalid");
        return p.in.SkipLine();
    }
    if (mode->name == "linear")
        warn("unsupported");
    // Or-ed in: once a line has switched relief off, a later "default" does not switch it on
    // again.
    p.shader.noRelief |= mode->value;

    if (!p.in.Numbers({&p.shader.reliefDepthScale}))
        return warn("missing");

    std::string_view biasName = p.in.Argument();
    if (biasName.empty())
        return;
    auto* bias = FindByName(RELIEF_BIASES, biasName);
    if (!bias) {
        warn("invalid");
        return p.in.SkipLine();
    }

    if (std::optional<float> value = p.in.Number())
        p.shader.reliefOffsetBias = bias->base - *value / bias->divisor;
    else
        warn("missing");
}

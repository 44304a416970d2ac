/*
 * Reads the wave forms, vectors and clamp words that material keywords take. The wave and vector
 * readers consume words in written order and store values as they go, so a fault can leave the
 * target partly changed. Clamp words work on a name that has already been read.
 */
#include "engine/renderer/material/values.h"

#include "engine/renderer/material/names.h"

namespace {

constexpr Named<genFunc_t> WAVE_FUNCTIONS[] = {
    {"sin", genFunc_t::SIN},
    {"square", genFunc_t::SQUARE},
    {"triangle", genFunc_t::TRIANGLE},
    {"sawtooth", genFunc_t::SAWTOOTH},
    {"inversesawtooth", genFunc_t::INVERSE_SAWTOOTH},
    {"noise", genFunc_t::NOISE},
};

constexpr Named<wrapTypeEnum_t> CLAMP_MODES[] = {
    {"noClamp", WRAP_REPEAT},
    {"clamp", WRAP_CLAMP},
    {"edgeClamp", WRAP_EDGE_CLAMP},
    {"zeroClamp", WRAP_ZERO_CLAMP},
    {"alphaZeroClamp", WRAP_ALPHA_ZERO_CLAMP},
};

bool ExpectParenthesis(ScriptReader& in, std::string_view parenthesis) {
    if (in.Argument() == parenthesis)
        return true;
    in.Warn("missing parenthesis in shader '%s'");
    return false;
}

} // namespace

genFunc_t NameToGenFunc(const ScriptReader& in, std::string_view name) {
    if (auto* function = FindByName(WAVE_FUNCTIONS, name))
        return function->value;
    in.Warn("invalid genfunc name '%s' in shader '%s'", name);
    return genFunc_t::SIN;
}

void ParseWaveForm(ScriptReader& in, waveForm_t& wave) {
    std::string_view function = in.Argument();
    if (!function.empty())
        wave.func = NameToGenFunc(in, function);
    // The numbers are not read if the function is missing. An unknown function name does not stop
    // them: it has become the sine by now.
    if (function.empty() || !in.Numbers({&wave.base, &wave.amplitude, &wave.phase, &wave.frequency}))
        in.Warn("missing waveform parm in shader '%s'");
}

bool ParseVector(ScriptReader& in, Vec3& vector) {
    if (!ExpectParenthesis(in, "("))
        return false;
    if (!in.Numbers({&vector.x, &vector.y, &vector.z})) {
        in.Warn("missing vector element in shader '%s'");
        return false;
    }
    // Without the closing parenthesis the result is false, although all three elements have been
    // stored.
    return ExpectParenthesis(in, ")");
}

bool ParseClampType(std::string_view name, wrapType_t& wrap) {
    // 'sclamp' loses its first letter, is looked up as 'clamp' and sets only wrap.s; 'clamp' sets
    // both axes. This works because no mode name begins with s or t: one that did would lose its
    // first letter too and not be found.
    bool onlyS = Str::IsIPrefix("s", name);
    bool onlyT = Str::IsIPrefix("t", name);
    auto* mode = FindByName(CLAMP_MODES, name.substr(onlyS || onlyT ? 1 : 0));
    if (!mode)
        return false;
    if (!onlyT)
        wrap.s = mode->value;
    if (!onlyS)
        wrap.t = mode->value;
    return true;
}

// The stage keywords that generate and modify texture coordinates.

#include "common/errors.h"
#include "engine/renderer/material/stage_parser.h"
#include "engine/renderer/material/values.h"

namespace {

using enum TexModType;

// The words after "tcMod", which take plain numbers. "scroll", "scale" and "rotate" are also stage
// keywords in KEYWORDS, where they take expressions.
constexpr Named<TexModType> MODIFIERS[] = {
    {"transform", TRANSFORM},
    {"turb", TURBULENT},
    {"scroll", SCROLL},
    {"scale", SCALE},
    {"stretch", STRETCH},
    {"rotate", ROTATE},
    {"entityTranslate", ENTITY_TRANSLATE},
};

// "environment" and "lightmap" set a flag, "reflect" and "skybox" change the type of the stage,
// and "texture" and "base" are accepted without changing anything.
void ParseTcGen(StageParser& p) {
    std::string_view word = p.in.Argument();
    auto is = [word](std::string_view name) { return Str::IsIEqual(word, name); };
    if (word.empty()) {
        p.in.Warn("missing texGen parm in shader '%s'");
    } else if (is("environment") || is("lightmap")) {
        // Writing both flags lets a later "tcGen lightmap" undo an earlier "tcGen environment",
        // and the other way round.
        p.stage.tcGenEnvironment = is("environment");
        p.stage.tcGenLightmap = is("lightmap");
    } else if (is("reflect")) {
        p.stage.type = stageType_t::REFLECTIONMAP;
    } else if (is("skybox")) {
        p.stage.type = stageType_t::SKYBOXMAP;
    } else if (!is("texture") && !is("base")) {
        p.in.Warn("unknown tcGen keyword '%s' not supported in shader '%s'", word);
        // Otherwise the arguments of the unknown word would be read as the next keywords.
        p.in.SkipLine();
    }
}

// Modifiers are kept in script order, and always on the colour bundle. The reference holds only
// until the next call, since growing the vector may move its elements.
textureModifier_t& AddModifier(StageParser& p) {
    std::vector<textureModifier_t>& modifiers = p.stage.bundle[BUNDLE_COLOR].texMods;
    if (modifiers.size() == MAX_TEXTURE_MODIFIERS)
        Sys::Drop("ERROR: too many tcMod stages in shader '%s'", p.shader.name);
    return modifiers.emplace_back();
}

void ParseModifierNumbers(ScriptReader& in, textureModifier_t& mod) {
    // Does nothing once the material has failed, so "turb", which asks twice, warns only once.
    auto require = [&in](std::initializer_list<float*> numbers, std::string_view what) {
        if (!in.Failed() && !in.Numbers(numbers))
            in.Fail("missing %s in shader '%s'", what);
    };

    waveForm_t& wave = mod.wave;
    Mat4& m = mod.matrix;
    switch (mod.texModType) {
    // The six numbers go to x and y of three columns, and the rest of the matrix keeps its initial
    // value. "1 0 0 1 0.5 0" sets m[0] to (1, 0), m[1] to (0, 1) and m[3] to (0.5, 0).
    case TRANSFORM: return require({&m[0].x, &m[0].y, &m[1].x, &m[1].y, &m[3].x, &m[3].y}, "transform parms");
    case SCROLL: return require({&mod.scroll.x, &mod.scroll.y}, "scale scroll parms");
    case SCALE: return require({&mod.scale.x, &mod.scale.y}, "scale parms");
    case ROTATE: return require({&mod.rotateSpeed}, "tcMod rotate parms");
    case TURBULENT:
        require({&wave.base}, "tcMod turb parms");
        return require({&wave.amplitude, &wave.phase, &wave.frequency}, "tcMod turb");
    case STRETCH:
        // Without a function name the line is at its end, so the numbers requested next are
        // missing too and the material fails there.
        if (std::string_view function = in.Argument(); !function.empty())
            wave.func = NameToGenFunc(in, function);
        return require({&wave.base, &wave.amplitude, &wave.phase, &wave.frequency}, "stretch parms");
    default: return;
    }
}

void ParseTcMod(StageParser& p) {
    textureModifier_t& mod = AddModifier(p);
    std::string_view word = p.in.Argument();
    auto* kind = FindByName(MODIFIERS, word);
    // The modifier added above stays in the list with type NONE, but the material is given up.
    if (!kind)
        return p.in.Fail("unknown tcMod '%s' in shader '%s'", word);
    mod.texModType = kind->value;
    ParseModifierNumbers(p.in, mod);
}

template <TexModType TYPE>
void ParseExpressionModifier(StageParser& p) {
    textureModifier_t& mod = AddModifier(p);
    mod.texModType = TYPE;
    // TYPE is a constant, so each instance takes one branch. A rotation needs a single angle; the
    // other types read s before t.
    if (TYPE == ROTATE_EXPRESSION) {
        mod.rExp = ParseExpression(p.in);
    } else {
        mod.sExp = ParseExpression(p.in);
        mod.tExp = ParseExpression(p.in);
    }
}

constexpr StageKeyword KEYWORDS[] = {
    {"tcGen", ParseTcGen},
    {"texGen", ParseTcGen},
    {"tcMod", ParseTcMod},
    {"scroll", ParseExpressionModifier<SCROLL_EXPRESSION>},
    {"translate", ParseExpressionModifier<SCROLL_EXPRESSION>},
    {"scale", ParseExpressionModifier<SCALE_EXPRESSION>},
    {"centerScale", ParseExpressionModifier<CENTER_SCALE>},
    {"shear", ParseExpressionModifier<SHEAR>},
    {"rotate", ParseExpressionModifier<ROTATE_EXPRESSION>},
};

} // namespace

constexpr std::span<const StageKeyword> stageCoordinateKeywords = KEYWORDS;

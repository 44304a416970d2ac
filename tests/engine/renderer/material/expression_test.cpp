/*
 * Parses short arithmetic expressions from material scripts and evaluates them against a context
 * of time, entity and light, then does the same for wave functions. Eval joins the parser and the
 * evaluator, so a row covers both, and the fixture's Messages gives the warnings that came up on
 * the way. Tables are the exception to this self-contained style: they must be loaded by Start
 * before an expression can name them.
 */
#include <cmath>

#include "engine/renderer/material/values.h"
#include "engine/renderer/material/wave.h"
#include "material_fixture.h"

namespace {

// No row computes this value, so a result equal to it shows that the evaluator fell back to the
// default.
constexpr float DEFAULT = -99;

class Expression : public MaterialTest {
protected:
    static float Eval(std::string_view text,
                      const EvalContext& context = {.time = 3, .entity{}, .lightColor{}, .materialName = "m"}) {
        ScriptReader in(text, "m");
        return RB_EvalExpression(ParseExpression(in), DEFAULT, context);
    }

    static std::string Repeat(std::string_view text, int count) {
        std::string all;
        while (count--)
            all += text;
        return all;
    }
};

TEST_F(Expression, Computes) {
    // Several rows pin down binding and rounding. "1 || 1 && 0" is 1 only if && binds tighter. The
    // operands of % are cut to whole numbers, so 7 % 2.5 is 7 % 2 = 1, and 0.5 becomes 0. A zero
    // divisor leaves the left side as it is, hence 5 and 5.5. A line break ends the expression.
    const std::pair<std::string, float> cases[] = {
        {"", DEFAULT},
        {"time*2-1", 5},
        {"-time", -3},
        {"1 - - 2", 3},
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"8 - 4 - 2", 2},
        {"(4) - 1", 3},
        {"1 < 2 == 1", 1},
        {"0 && 0 || 1", 1},
        {"1 || 1 && 0", 1},
        {"2 >= 2", 1},
        {"3 <= 2", 0},
        {"2 > 2", 0},
        {"1 != 2", 1},
        {"7 % 2.5", 1},
        {"-7 % 3", -1},
        {"5 / 0", 5},
        {"5.5 % 0.5", 5.5},
        {"-1e30 % -1", 0},
        {"1 2", 1},
        {"(1 + 2", 3},
        {"1.5e1 + .5", 15.5},
        {"1, 2", 1},
        {"1\n+ 2", 1},
        {"1 /* a */ + 2 // 3", 3},
        {"c + SOUND + distance", 0.5},
        {"table 1", DEFAULT},
        {"parm11 + global7 + fragmentShaders + frameBufferObjects", 4},
        {"1" + Repeat("+1", 15), 16},
        {Repeat("(", 30) + "[", DEFAULT},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(Eval(text), value) << text;
        EXPECT_EQ(Messages(), "") << text;
    }
}

TEST_F(Expression, WarnsOfFaults) {
    // An unknown word is skipped and reading goes on, so the first row is still 1 + 2. The long
    // sum with 31 numbers and operators passes in the test above; the extra minus here goes over
    // the limit.
    const std::tuple<std::string, float, std::string> cases[] = {
        {"1 + what 2", 3, "unknown token 'what' for arithmetic expression in shader 'm'"},
        {"1 )", DEFAULT, "invalid infix expression in shader 'm'"},
        {"1 ) + ( 2", DEFAULT, "invalid infix expression in shader 'm'"},
        {"-1" + Repeat("+1", 15), DEFAULT, "too many arithmetic expression operations in shader 'm'"},
        {"1 +", DEFAULT, "shader m has numOps < 2 for binary operator +"},
        {"-", DEFAULT, "shader m has numOps < 1 for unary - operator"},
        {"table", DEFAULT, "shader m has numOps < 1 for table operator"},
    };
    for (const auto& [text, value, message] : cases) {
        EXPECT_EQ(Eval(text), value) << text;
        EXPECT_EQ(Messages(), message);
    }
}

TEST_F(Expression, LooksUpTables) {
    Start(
        "table wraps { { 0, 1 } } table clamps { clamp { 0, 1 } } table snaps { snap { 2, 3, 4 } } "
        "table time { { 7 } } table four { snap { 1, 2, 3, 4 } }");
    // The input is multiplied by the number of entries. For wraps, 0.75 * 2 = 1.5 lies halfway
    // between entry 1 and, wrapping round, entry 0, which gives 0.5. A snap table does not blend:
    // 0.5 * 3 = 1.5 picks entry 1, which is 3. The last row shows that a table called time is
    // found despite the input of that name.
    const std::pair<std::string, float> cases[] = {
        {"wraps[0.25]", 0.5},
        {"wraps[0.75]", 0.5},
        // The index is the floor of the position, so a negative input wraps round from the end.
        {"wraps[-0.375]", 0.75},
        {"CLAMPS[0.75]", 1},
        {"clamps[-0.25]", 0},
        {"clamps[-5]", 0},
        {"clamps[1e30]", 1},
        {"snaps[-0.1]", 4},
        {"four[-0.1]", 4},
        {"four[0.99]", 4},
        {"four[1.1]", 1},
        {"snaps[0.5] - 0.5", 2.5},
        {"2 * snaps[wraps[0.25]]", 6},
        {"wraps[1e99 - 1e99]", 0},
        {"clamps[1e99]", 1},
        {"time[0]", 7},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(Eval(text), value) << text;
}

TEST_F(Expression, ReadsTheLightBeforeTheEntity) {
    auto parameters = [](const EvalContext& context) {
        return std::array{Eval("parm0", context), Eval("parm2", context), Eval("parm3", context),
                          Eval("parm4", context)};
    };
    EvalContext context;
    EXPECT_EQ(parameters(context), (std::array{1.f, 1.f, 1.f, 0.f}));
    context.entity = {{0.1f, 0.2f, 0.3f, 0.4f}, 5};
    EXPECT_EQ(parameters(context), (std::array{0.1f, 0.3f, 0.4f, -5.f}));
    // A light colour replaces the first three values and sets parm3 to 1 rather than the entity's
    // 0.4, while parm4 still comes from the entity.
    context.lightColor = Vec3(2, 3, 4);
    EXPECT_EQ(parameters(context), (std::array{2.f, 4.f, 1.f, -5.f}));
}

TEST_F(Expression, WavesFollowTheirFunction) {
    using enum genFunc_t;
    // The time is where a wave of phase 0.25 and frequency 2 is an eighth, and five eighths, through a period.
    const std::tuple<genFunc_t, float, float> cases[] = {
        {SIN, 0.707f, -0.707f}, {NOISE, 0.707f, -0.707f}, {SQUARE, 1, -1},
        {TRIANGLE, 0.5, -0.5},  {SAWTOOTH, 0.125, 0.625}, {INVERSE_SAWTOOTH, 0.875, 0.375},
    };
    for (auto [function, early, late] : cases) {
        const waveForm_t wave{function, 10, 2, 0.25, 2};
        // 0.4375 * 2 + 0.25 = 1.125 and -0.3125 * 2 + 0.25 = -0.375, which are 0.125 and 0.625
        // into a period. EvalWave treats NOISE like SIN.
        EXPECT_NEAR(EvalWave(wave, 0.4375), 10 + 2 * early, 0.01);
        EXPECT_NEAR(EvalWave(wave, -0.3125), 10 + 2 * late, 0.01);
        // A NaN result would fail this comparison too, so the wave has to stay within its
        // amplitude for any of these times.
        for (float wild : {1e30f, -INFINITY, NAN})
            EXPECT_LE(std::abs(EvalWaveWithNoise(wave, wild) - 10), 2);
    }

    const waveForm_t noise{NOISE, 0, 1, 0, 1};
    EXPECT_NE(EvalWaveWithNoise(noise, 1), EvalWaveWithNoise(noise, 2));
    // Halfway between two whole steps the noise is their average, so it is blended linearly.
    EXPECT_NEAR(EvalWaveWithNoise(noise, 1.5), (EvalWaveWithNoise(noise, 1) + EvalWaveWithNoise(noise, 2)) / 2, 1e-6);
}

} // namespace

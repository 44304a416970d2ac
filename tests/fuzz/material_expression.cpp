// Material expressions, parsed and evaluated.

#include "engine/renderer/material/values.h"
#include "fuzz/harness/fuzz.h"
#include "support/material/fake_assets.h"

void Fuzz::Run(ByteSpan input) {
    static Testing::FakeAssets assets;
    // An empty file list marks the first run, so the two tables are set up once and kept for later
    // inputs.
    if (assets.files.empty()) {
        assets.files["scripts/a.shader"] = "table w { { 0, 1, 2 } } table k { clamp snap { 0, 1 } }";
        assets.Start();
    }

    ScriptReader in(AsText(input), "fuzz");
    const expression_t expression = ParseExpression(in);
    Check(expression.numOps < MAX_EXPRESSION_OPS);
    // Brackets and parentheses only steer the parser, so a finished expression must hold none of
    // them.
    for (size_t i = 0; i < expression.numOps; i++)
        Check(expression.ops[i].type < Opcode::OPEN_PARENTHESIS || expression.ops[i].type > Opcode::CLOSE_BRACKET);

    EvalContext context;
    // A negative time makes the first seed look up table w at -1.5 * 0.5 = -0.75.
    context.time = -1.5f;
    RB_EvalExpression(expression, 0, context);
}

std::vector<Bytes> Fuzz::Seeds() {
    return {ToBytes("w[time * 0.5] - k[-1e30] % -1"), ToBytes("(parm0 >= .5 || \"sound\" != 1) && 1 / 0 /* a */, 2")};
}

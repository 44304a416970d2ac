/*
 * Evaluates the postfix operations that the expression parser writes. RB_EvalExpression runs them
 * over a small local stack: GetOpValue supplies operands from the context, ApplyBinary joins two
 * values, and Lookup reads a table out of the shared `trMaterials.scripts`. `opStrings` must keep
 * the order of `Opcode`, because the parser turns a position in it back into an operation.
 */
#include "engine/renderer/material/expression.h"

#include <algorithm>
#include <cmath>

#include "common/saturate.h"
#include "engine/core/log.h"
#include "engine/renderer/material/registry.h"

// clang-format off
const std::array<std::string_view, static_cast<size_t>(Opcode::TABLE) + 1> opStrings = {
    "bad", "&&", "||", ">=", "<=", "==", "!=", "+", "-", "/", "%", "*", "neg", "<", ">", "(", ")", "[", "]", "c", "time",
    "parm0", "parm1", "parm2", "parm3", "parm4", "parm5", "parm6", "parm7", "parm8", "parm9", "parm10", "parm11",
    "global0", "global1", "global2", "global3", "global4", "global5", "global6", "global7",
    "fragmentShaders", "frameBufferObjects", "sound", "distance", "table",
};
// clang-format on

namespace {

// The sign follows the dividend, so -7 % 4 is -3. If the divisor becomes 0 as an integer, `a`
// comes back with its fraction intact.
float Remainder(float a, float b) {
    // In 64 bits, where the lowest 32-bit integer can be divided by -1.
    int64_t dividend = SaturateCast<int32_t>(a);
    int64_t divisor = SaturateCast<int32_t>(b);
    return divisor == 0 ? a : static_cast<float>(dividend % divisor);
}

// Comparisons and logic give 1 or 0, so their results can be used in further arithmetic.
float ApplyBinary(Opcode op, float a, float b) {
    using enum Opcode;
    switch (op) {
    case AND: return a != 0 && b != 0;
    case OR: return a != 0 || b != 0;
    case GREATER_EQUAL: return a >= b;
    case LESS_EQUAL: return a <= b;
    case EQUAL: return a == b;
    case NOT_EQUAL: return a != b;
    case ADD: return a + b;
    case SUBTRACT: return a - b;
    // Dividing by zero gives the dividend, which keeps infinities and NaN from 0 / 0 out of the
    // result.
    case DIVIDE: return b == 0 ? a : a / b;
    case REMAINDER: return Remainder(a, b);
    case MULTIPLY: return a * b;
    case LESS: return a < b;
    case GREATER: return a > b;
    default: return 0;
    }
}

/// Red, green, blue or alpha of the light, else of the entity.
float ColorParameter(int channel, const EvalContext& context) {
    // A light has no alpha, so channel 3 reads 1.
    if (context.lightColor)
        return Vec4(*context.lightColor, 1)[channel];
    return context.entity ? context.entity->color[channel] : 1;
}

void WarnAboutOperands(Opcode op, std::string_view material) {
    if (op == Opcode::NEGATE)
        Log::Warn("shader %s has numOps < 1 for unary - operator", material);
    else if (op == Opcode::TABLE)
        Log::Warn("shader %s has numOps < 1 for table operator", material);
    else
        Log::Warn("shader %s has numOps < 2 for binary operator %s", material, opStrings[static_cast<size_t>(op)]);
}

} // namespace

// With four values, an input of 0.375 gives position 1.5, halfway between values 1 and 2. An input
// of 1 gives index 4, which wraps to value 0 or clamps to value 3.
float shaderTable_t::Lookup(float input) const {
    const int64_t count = std::ssize(values);
    // C++ keeps the sign in a remainder, hence the added count: for -1 of 4 it is -1, then 3. 64
    // bits leave room for `index + 1` at the largest 32-bit index.
    auto at = [&](int64_t index) {
        return values[clamp ? std::clamp<int64_t>(index, 0, count - 1) : (index % count + count) % count];
    };

    // The index is the floor, so that a negative input of a wrapping table reads from its end.
    float position = static_cast<float>(count) * input;
    int64_t index = SaturateCast<int32_t>(std::floor(position));
    // For an infinite position the fraction below would be NaN.
    if (snap || !std::isfinite(position))
        return at(index);
    return at(index) + (at(index + 1) - at(index)) * (position - std::floor(position));
}

float GetOpValue(const expOperation_t& op, const EvalContext& context) {
    using enum Opcode;
    switch (op.type) {
    case NUMBER: return op.value;
    case TIME: return context.time;
    case PARM0:
    case PARM1:
    case PARM2:
    // PARM0 to PARM3 are consecutive, so the difference is the channel: PARM2 gives 2, blue.
    case PARM3: return ColorParameter(static_cast<int>(op.type) - static_cast<int>(PARM0), context);
    case PARM4: return context.entity ? -context.entity->timeOffset : 0;
    case SOUND: return 0.5f;
    case DISTANCE: return 0;
    default: return IsOperand(op.type) ? 1 : 0;
    }
}

float RB_EvalExpression(const expression_t& expression, float defaultValue, const EvalContext& context) {
    // An operation pushes at most one value and there are at most MAX_EXPRESSION_OPS of them, so
    // the stack cannot overflow.
    std::array<float, MAX_EXPRESSION_OPS> stack;
    size_t depth = 0;
    for (const expOperation_t& op : std::span(expression.ops).first(expression.numOps)) {
        if (op.type == Opcode::BAD)
            return defaultValue;
        if (IsOperand(op.type)) {
            stack[depth++] = GetOpValue(op, context);
            continue;
        }

        size_t operands = op.type == Opcode::NEGATE || op.type == Opcode::TABLE ? 1 : 2;
        if (depth < operands) {
            WarnAboutOperands(op.type, context.materialName);
            return defaultValue;
        }
        // The result replaces the left operand, while the right one stays readable just above the
        // new depth. For "5 3 -" the depth drops from 2 to 1, `top` is 5 and `stack[1]` is 3,
        // which leaves 2.
        depth -= operands - 1;
        float& top = stack[depth - 1];
        if (op.type == Opcode::NEGATE) {
            top = -top;
        } else if (op.type == Opcode::TABLE) {
            // The bare word "table" means the first table, and there may be none.
            std::span<const shaderTable_t> tables = trMaterials.scripts.Tables();
            size_t index = SaturateCast<size_t>(op.value);
            if (index >= tables.size())
                return defaultValue;
            top = tables[index].Lookup(top);
        } else {
            top = ApplyBinary(op.type, top, stack[depth]);
        }
    }
    return depth > 0 ? stack[0] : defaultValue;
}

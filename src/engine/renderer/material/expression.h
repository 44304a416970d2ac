#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/math.h"

inline constexpr size_t MAX_EXPRESSION_OPS = 32;

enum class Opcode : int32_t {
    BAD,
    AND,
    OR,
    GREATER_EQUAL,
    LESS_EQUAL,
    EQUAL,
    NOT_EQUAL,
    ADD,
    SUBTRACT,
    DIVIDE,
    REMAINDER,
    MULTIPLY,
    NEGATE,
    LESS,
    GREATER,

    // These never reach a parsed expression.
    OPEN_PARENTHESIS,
    CLOSE_PARENTHESIS,
    OPEN_BRACKET,
    CLOSE_BRACKET,

    // The operands, from NUMBER to DISTANCE.
    NUMBER,
    TIME,
    PARM0,
    PARM1,
    PARM2,
    PARM3,
    PARM4,
    PARM11 = PARM0 + 11,
    GLOBAL0,
    GLOBAL7 = GLOBAL0 + 7,
    FRAGMENT_SHADERS,
    FRAME_BUFFER_OBJECTS,
    SOUND,
    DISTANCE,

    TABLE
};

constexpr bool IsOperand(Opcode op) {
    return op >= Opcode::NUMBER && op <= Opcode::DISTANCE;
}

/// How scripts and messages spell each operation, by its number.
extern const std::array<std::string_view, static_cast<size_t>(Opcode::TABLE) + 1> opStrings;

struct expOperation_t {
    Opcode type = Opcode::BAD;
    float value = 0; ///< Of a NUMBER its value, of a TABLE its position in `trMaterials.scripts.Tables()`.
};

/// Arithmetic from a material script, in postfix order. Empty when the script gave none, or a faulty one.
struct expression_t {
    size_t numOps = 0;
    std::array<expOperation_t, MAX_EXPRESSION_OPS> ops;
};

/// A named list of values that expressions look up. Inputs from 0 to 1 span it once.
struct shaderTable_t {
    std::string name;
    bool clamp = false;        ///< Other inputs take the nearer end instead of wrapping round.
    bool snap = false;         ///< No interpolation between neighbours.
    std::vector<float> values; ///< Never empty.

    float Lookup(float input) const;
};

/// What is being drawn, as far as an expression can tell.
struct EvalContext {
    struct Entity {
        Vec4 color{0};        ///< Its colour bytes / 255.
        float timeOffset = 0; ///< Seconds.
    };

    float time = 0; ///< Seconds.
    std::optional<Entity> entity;
    std::optional<Vec3> lightColor;
    std::string_view materialName; ///< For warnings.
};

/// The value of an operand; 0 for an operator.
float GetOpValue(const expOperation_t& op, const EvalContext& context);

/// The value of `expression`; `defaultValue` if it is empty or, with a warning, if an operator lacks an operand.
/// Allocates nothing. Any thread.
float RB_EvalExpression(const expression_t& expression, float defaultValue, const EvalContext& context);

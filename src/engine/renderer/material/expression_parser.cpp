/*
 * Reads one arithmetic expression from a script line and turns it into the postfix form that
 * RB_EvalExpression runs. ParseExpression cuts the text into tokens, ToOperation gives each a
 * meaning, and PostfixWriter reorders them with an operator stack. A comma or the end of the line
 * ends the expression. The text is the reader's own view, so whatever is taken here is consumed
 * for the caller too.
 */
#include <algorithm>

#include "common/text.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/material/values.h"

namespace {

constexpr std::string_view punctuation[] = {"&&", "||", "<=", ">=", "==", "!="};

using Str::EndOfRun;
using Str::Take;

// ".5" starts a number but a lone "." does not. A minus sign is left to PostfixWriter, which knows
// whether it subtracts.
bool StartsNumber(std::string_view text) {
    size_t at = text.starts_with('.');
    return at < text.size() && Str::IsDigit(text[at]);
}

// Covers an exponent with its sign: of "1.5e-3+2" the first six characters are taken.
size_t NumberLength(std::string_view text) {
    size_t at = EndOfRun(text, 0, [](char c) { return Str::IsDigit(c) || c == '.'; });
    if (at == text.size() || Str::ToLower(text[at]) != 'e')
        return at;
    at++;
    at += at < text.size() && (text[at] == '+' || text[at] == '-');
    return EndOfRun(text, at, Str::IsDigit);
}

std::string_view TakeQuoted(std::string_view& text) {
    Take(text, 1);
    size_t end = 0;
    // An escaped quote does not end the string, and its backslash stays in the token.
    while (end < text.size() && text[end] != '"')
        end += text.substr(end).starts_with("\\\"") ? 2 : 1;
    std::string_view token = Take(text, end);
    Take(text, 1);
    // Only the token is shortened; the whole string has already been consumed.
    return token.substr(0, MAX_TOKEN_CHARS - 1);
}

void SkipBlanksAndComments(std::string_view& text) {
    while (true) {
        // The character is unsigned so that bytes above 127 do not compare as blanks. The line
        // break stays, since it ends the expression.
        Take(text, EndOfRun(text, 0, [](unsigned char c) { return c <= ' ' && c != '\n'; }));
        if (!Str::TakeComment(text))
            return;
    }
}

/// Empty at the end of the line. Unlike in the rest of a script, "a*b-1" is five tokens here.
std::string_view ParseExpressionElement(std::string_view& text) {
    SkipBlanksAndComments(text);
    if (text.empty() || text[0] == '\n')
        return {};
    if (text[0] == '"')
        return TakeQuoted(text);
    if (StartsNumber(text))
        return Take(text, NumberLength(text));
    if (Str::IsAlpha(text[0]) || text[0] == '_')
        return Take(text, EndOfRun(text, 0, [](char c) { return Str::IsAlnum(c) || c == '_'; }));
    // Two-character operators are tried first, or "<=" would be read as "<" and "=".
    return Take(text, std::count(std::begin(punctuation), std::end(punctuation), text.substr(0, 2)) ? 2 : 1);
}

/// BAD for a token that means nothing. A table's name hides an operation of that name.
expOperation_t ToOperation(std::string_view token) {
    if (StartsNumber(token))
        return {Opcode::NUMBER, Str::Atof(token)};
    if (std::optional<size_t> table = trMaterials.scripts.FindTable(token))
        return {Opcode::TABLE, static_cast<float>(*table)};
    for (size_t i = 0; i < opStrings.size(); i++) {
        if (Str::IsIEqual(opStrings[i], token))
            return {static_cast<Opcode>(i)};
    }
    return {};
}

// A higher number binds tighter. OR has the lowest of the operators, so Close() passes it to pop
// everything down to the parenthesis.
int Precedence(Opcode op) {
    using enum Opcode;
    switch (op) {
    case OR: return 1;
    case AND: return 2;
    case EQUAL:
    case NOT_EQUAL: return 3;
    case GREATER_EQUAL:
    case LESS_EQUAL:
    case LESS:
    case GREATER: return 4;
    case ADD:
    case SUBTRACT: return 5;
    case DIVIDE:
    case REMAINDER:
    case MULTIPLY: return 6;
    case NEGATE: return 7;
    case TABLE: return 8;
    default: return 0; // An open parenthesis, which no operator may pop.
    }
}

/// Turns infix operations, which it encloses in parentheses, into postfix.
class PostfixWriter {
public:
    /// No further token fits. Since each adds at most one operation, neither array can overflow before this.
    bool Full() const { return infixLength_ >= MAX_EXPRESSION_OPS; }

    void Add(expOperation_t op) {
        using enum Opcode;
        bool opens = op.type == OPEN_PARENTHESIS || op.type == OPEN_BRACKET;
        bool closes = op.type == CLOSE_PARENTHESIS || op.type == CLOSE_BRACKET;
        // A bracket counts as two tokens towards the limit that Full() tests.
        infixLength_ += op.type == OPEN_BRACKET || op.type == CLOSE_BRACKET ? 2 : 1;
        // A minus is a sign unless a value stands before it. "3*-2" becomes "3 2 neg *", because
        // the sign binds tighter than "*" and leaves it on the stack.
        if (op.type == SUBTRACT && !afterValue_)
            op.type = NEGATE;
        afterValue_ = closes || IsOperand(op.type) || op.type == TABLE;

        if (opens) {
            // Brackets are stored as parentheses, so Close() needs to look for one kind only.
            stack_[depth_++] = {OPEN_PARENTHESIS};
        } else if (closes) {
            Close();
        } else if (IsOperand(op.type)) {
            output_.ops[output_.numOps++] = op;
        } else {
            // Operators of equal precedence are popped as well, which groups from the left:
            // "8-3-2" becomes "8 3 - 2 -", or 3.
            PopOperators(Precedence(op.type));
            stack_[depth_++] = op;
        }
    }

    /// Nothing if a parenthesis was closed that had not been opened.
    std::optional<expression_t> Finish() {
        // Closes the parenthesis that `stack_` starts with, which flushes the operators still
        // waiting.
        Close();
        return valid_ ? std::optional(output_) : std::nullopt;
    }

private:
    void PopOperators(int lowestPrecedence) {
        // An empty stack means that a surplus ")" has closed the starting parenthesis. In "1)+2"
        // the "+" finds it empty, and the expression stays invalid from then on.
        valid_ &= depth_ > 0;
        while (depth_ > 0 && Precedence(stack_[depth_ - 1].type) >= lowestPrecedence)
            output_.ops[output_.numOps++] = stack_[--depth_];
    }

    void Close() {
        PopOperators(Precedence(Opcode::OR));
        if (depth_ > 0)
            depth_--;
    }

    expression_t output_;
    std::array<expOperation_t, MAX_EXPRESSION_OPS> stack_{{{Opcode::OPEN_PARENTHESIS}}};
    size_t depth_ = 1;
    size_t infixLength_ = 1;
    bool afterValue_ = false;
    bool valid_ = true;
};

} // namespace

expression_t ParseExpression(ScriptReader& in) {
    std::string_view& text = in.Rest();
    PostfixWriter writer;
    while (true) {
        std::string_view token = ParseExpressionElement(text);
        if (token.empty() || token == ",")
            break;
        if (writer.Full()) {
            in.Warn("too many arithmetic expression operations in shader '%s'");
            // The line break stays, to end any further expressions of the keyword.
            Take(text, text.find('\n'));
            return {};
        }
        // An unknown token is skipped with a warning, and the rest of the line is still parsed.
        if (expOperation_t op = ToOperation(token); op.type != Opcode::BAD)
            writer.Add(op);
        else
            in.Warn("unknown token '%s' for arithmetic expression in shader '%s'", token);
    }

    std::optional<expression_t> expression = writer.Finish();
    // The empty expression makes the evaluator return its caller's default.
    if (!expression)
        in.Warn("invalid infix expression in shader '%s'");
    return expression.value_or(expression_t{});
}

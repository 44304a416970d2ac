/*
 * Reads arguments from the current line of a material's text: each getter, directly or through
 * Argument, asks AtEndOfLine first and moves the cursor only if a token is left.
 */
#include "engine/renderer/material/script_reader.h"

std::string_view ScriptReader::Argument() {
    return AtEndOfLine() ? "" : COM_ParseExt2(cursor_, false);
}

std::string ScriptReader::Word() {
    return AtEndOfLine() ? "" : COM_ParseExt(cursor_, false);
}

std::optional<float> ScriptReader::Number() {
    std::string_view token = Argument();
    if (token.empty())
        return std::nullopt;
    return Str::Atof(token);
}

// Targets before the missing number are already overwritten by then; the others keep their values.
bool ScriptReader::Numbers(std::initializer_list<float*> targets) {
    for (float* target : targets) {
        std::optional<float> number = Number();
        if (!number)
            return false;
        *target = *number;
    }
    return true;
}

// The index has already removed the comments, so only blanks can stand before the line break.
bool ScriptReader::AtEndOfLine() const {
    for (unsigned char c : cursor_.rest) {
        if (c == '\n' || c > ' ')
            return c == '\n';
    }
    return true;
}

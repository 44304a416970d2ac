#pragma once

#include <string_view>

#include "common/math.h"
#include "engine/renderer/glsl/deform.h"
#include "engine/renderer/image/image.h"
#include "engine/renderer/material/expression.h"
#include "engine/renderer/material/script_reader.h"

// The values that keywords take. Each reader warns about a faulty one, and keeps what it has read of it.

/// An unknown name is the sine.
genFunc_t NameToGenFunc(const ScriptReader& in, std::string_view name);

/// A function, then base, amplitude, phase and frequency.
void ParseWaveForm(ScriptReader& in, waveForm_t& wave);

/// Three numbers in parentheses.
bool ParseVector(ScriptReader& in, Vec3& vector);

/// Applies a word such as "clamp", or "sclamp" for one axis. False, silently, for any other word.
bool ParseClampType(std::string_view name, wrapType_t& wrap);

/// Reads up to the end of the line, or through a comma. A faulty expression is empty.
expression_t ParseExpression(ScriptReader& in);
